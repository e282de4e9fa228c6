#!/usr/bin/env bash
# Makes the clips of conversions that keep the picture and the sound as they are (copied, cut at
# key pictures, joined) into the folder given (test-media/keep), once per build tree: a stamp
# records the recipe version.
#   bframes_pcm.mkv  8 s at 25 pictures a second, H.264 with B-frames and a key picture exactly
#                    every second (no others), PCM sound at 48 kHz stereo, an English SRT track
#   open_gop.ts      8 s H.264 with open GOPs (pictures before a key picture in showing order lean
#                    on the one before it), key pictures every second, MP2 sound, in MPEG-TS
#   join_a.mp4, join_b.mp4
#                    4 s each, the same streams (H.264 320x240 yuv420p, AAC stereo 44.1 kHz)
#   join_other.mp4   4 s with another picture size (352x288) and sound rate (48 kHz)
set -euo pipefail
RECIPE=1
out=${1:?usage: make_keep_media.sh OUTPUT_DIR}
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
00:00:05,000 --> 00:00:06,500
The second line
SRT
keys="keyint=25:min-keyint=25:scenecut=0"
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=8" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=8" \
   -i "$tmp/subs.srt" -map 0:v -map 1:a -map 2:s \
   -c:v libx264 -preset veryfast -bf 3 -x264-params "$keys" -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -c:s srt \
   -metadata:s:s:0 language=eng "$out/bframes_pcm.mkv"
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=8" -f lavfi -i "sine=frequency=550:sample_rate=48000:duration=8" \
   -c:v libx264 -preset veryfast -bf 3 -x264-params "$keys:open-gop=1" -pix_fmt yuv420p -c:a mp2 -b:a 128k \
   "$out/open_gop.ts"
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=4" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=4" \
   -c:v libx264 -preset veryfast -bf 2 -g 25 -pix_fmt yuv420p -c:a aac -b:a 96k -ac 2 "$out/join_a.mp4"
ff -f lavfi -i "testsrc=size=320x240:rate=25:duration=4" -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=4" \
   -c:v libx264 -preset veryfast -bf 2 -g 25 -pix_fmt yuv420p -c:a aac -b:a 96k -ac 2 "$out/join_b.mp4"
ff -f lavfi -i "testsrc2=size=352x288:rate=25:duration=4" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=4" \
   -c:v libx264 -preset veryfast -bf 2 -g 25 -pix_fmt yuv420p -c:a aac -b:a 96k -ac 2 "$out/join_other.mp4"

echo "$RECIPE" > "$out/.stamp"
