#!/usr/bin/env bash
# Makes the clips of the subtitle-file and synchronisation tests into the folder given (the
# test-media folder's "sync"), once: a stamp records the recipe version.
#   flash_click.mp4  12 s, 30 pictures a second: black, with a white flash of 0.1 s and a click
#                    (3 ms at full scale) of the sound together at 2, 5 and 8 s
#   vfr_10min.mp4    10 minutes whose picture rate moves between 24, 40 and 60 a second (every
#                    7 s), with a flash and a click together at 30 s and every minute after
#   film.mp4 with its subtitle files beside it, and a file of another film:
#     film.srt (UTF-8), film.en.srt (Windows-1252: "Café “quoted” naïve"), film.eng.ass,
#     film.fr.vtt, film2.srt (not film's)
#   broken/clip.mp4 with broken/clip.en.srt (no subtitle in it) and broken/clip.fr.srt
set -euo pipefail
RECIPE=1
out=${1:?usage: make_sync_media.sh OUTPUT_DIR}
mkdir -p "$out"
if [ "$(cat "$out/.stamp" 2>/dev/null)" = "$RECIPE" ]; then
  exit 0
fi
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# Flashes and clicks together at 2, 5 and 8 s.
ff -f lavfi -i "color=black:size=160x96:rate=30:duration=12,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(t,2,2.099)+between(t,5,5.099)+between(t,8,8.099)'" \
   -f lavfi -i "aevalsrc='0.9*(between(t,2,2.003)+between(t,5,5.003)+between(t,8,8.003))':s=48000:d=12" \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$out/flash_click.mp4"

# 60 pictures a second, thinned to 24 (2 of 5) or 40 (2 of 3) by turns, the kept ones at their
# own times.
ff -f lavfi -i "color=black:size=160x96:rate=60:duration=600,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='gte(t,30)*lt(mod(t-30,60),0.099)'" \
   -f lavfi -i "aevalsrc='0.9*gte(t,30)*lt(mod(t-30,60),0.003)':s=48000:d=600" \
   -vf "select='if(lt(mod(t,21),7),1,if(lt(mod(t,21),14),lt(mod(n,5),2),lt(mod(n,3),2)))'" -vsync vfr \
   -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k -shortest "$out/vfr_10min.mp4"

# A film with subtitle files beside it.
ff -f lavfi -i "testsrc=size=320x240:rate=25:duration=6" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=6" \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 96k -shortest "$out/film.mp4"
printf '1\n00:00:01,000 --> 00:00:02,000\nPlain UTF-8 \xc3\xa9t\xc3\xa9\n' > "$out/film.srt"
printf '1\r\n00:00:02,000 --> 00:00:04,000\r\nCaf\xe9 \x93quoted\x94 na\xefve\r\n' > "$out/film.en.srt"
cat > "$out/film.eng.ass" <<'ASS'
[Script Info]
ScriptType: v4.00+
PlayResX: 320
PlayResY: 240

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,DejaVu Sans,28,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Styled line
ASS
printf 'WEBVTT\n\n00:00:04.000 --> 00:00:05.000\nBonjour\n' > "$out/film.fr.vtt"
printf '1\n00:00:01,000 --> 00:00:02,000\nOther film\n' > "$out/film2.srt"

mkdir -p "$out/broken"
cp "$out/film.mp4" "$out/broken/clip.mp4"
printf 'this is no subtitle file\n' > "$out/broken/clip.en.srt"
printf '1\n00:00:01,000 --> 00:00:02,000\nLisible\n' > "$out/broken/clip.fr.srt"

echo "$RECIPE" > "$out/.stamp"
