#!/usr/bin/env bash
# Makes the clips of the chunked and resumed conversions into the folder given
# (test-media/chunks), once per build tree: a stamp records the recipe version.
#   cfr_bframes.mp4  12 s at 25 pictures a second, H.264 with B-frames and a key picture every
#                    second, AAC stereo, a text subtitle track, two chapters and a title
#   vfr_phone.mp4    12.5 s as a phone records it: the picture rate moving between 20 and 60 a
#                    second, H.264 with B-frames, stored turned by 90 degrees, AAC at 48 kHz
#   vp8_opus.webm    12 s VP8 (no reordered pictures) with Opus
#   cfr_long.mp4, vfr_long.mp4
#                    26 s versions of the first two, long enough for chunks of the catalogue's
#                    formats (at least their key frame interval of 250 pictures)
set -euo pipefail
RECIPE=2
out=${1:?usage: make_chunk_media.sh OUTPUT_DIR}
mkdir -p "$out"
exec 8>"$out/.lock"
flock 8
if [ "$(cat "$out/.stamp" 2>/dev/null)" = "$RECIPE" ]; then
  exit 0
fi

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/subs.srt" <<'SRT'
1
00:00:01,000 --> 00:00:03,000
The first line

2
00:00:07,500 --> 00:00:09,000
The second line
SRT
cat > "$tmp/meta.txt" <<'META'
;FFMETADATA1
title=Chunked clip
[CHAPTER]
TIMEBASE=1/1000
START=0
END=6000
title=Opening
[CHAPTER]
TIMEBASE=1/1000
START=6000
END=12000
title=Closing
META
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=12" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=12" \
   -i "$tmp/subs.srt" -i "$tmp/meta.txt" -map 0:v -map 1:a -map 2:s -map_metadata 3 -map_chapters 3 \
   -c:v libx264 -preset veryfast -bf 3 -g 25 -pix_fmt yuv420p -c:a aac -b:a 96k -c:s mov_text \
   -metadata:s:a:0 language=eng -metadata:s:s:0 language=eng "$out/cfr_bframes.mp4"

# The picture times follow N*0.02917 s plus a slow swing of half a second: between 20 and 60
# pictures a second.
ff -f lavfi -i "testsrc2=size=320x240:rate=60:duration=12" -f lavfi -i "sine=frequency=330:sample_rate=48000:duration=12" \
   -vf "setpts='(N*0.02917+0.5*sin(N/40))/TB'" -fps_mode passthrough -video_track_timescale 90000 \
   -c:v libx264 -preset veryfast -bf 3 -g 50 -pix_fmt yuv420p -c:a aac -b:a 96k -shortest "$tmp/vfr.mp4"
ff -i "$tmp/vfr.mp4" -c copy -metadata:s:v:0 rotate=90 "$out/vfr_phone.mp4"

ff -f lavfi -i "testsrc2=size=320x240:rate=30:duration=12" -f lavfi -i "sine=frequency=550:sample_rate=48000:duration=12" \
   -c:v libvpx -deadline realtime -b:v 500k -g 30 -c:a libopus -b:a 64k "$out/vp8_opus.webm"


ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=26" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=26" \
   -map 0:v -map 1:a -c:v libx264 -preset veryfast -bf 3 -g 25 -pix_fmt yuv420p -c:a aac -b:a 96k "$out/cfr_long.mp4"
ff -f lavfi -i "testsrc2=size=320x240:rate=60:duration=26" -f lavfi -i "sine=frequency=330:sample_rate=48000:duration=26" \
   -vf "setpts='(N*0.02917+0.5*sin(N/40))/TB'" -fps_mode passthrough -video_track_timescale 90000 \
   -c:v libx264 -preset veryfast -bf 3 -g 50 -pix_fmt yuv420p -c:a aac -b:a 96k -shortest "$tmp/vfr_long.mp4"
ff -i "$tmp/vfr_long.mp4" -c copy -metadata:s:v:0 rotate=90 "$out/vfr_long.mp4"

echo "$RECIPE" > "$out/.stamp"
