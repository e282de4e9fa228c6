#!/usr/bin/env bash
# Makes the clips of convert --hosts into the folder given (test-media/hosts), once per build
# tree: a stamp records the recipe version. Small pictures (160x120), so that a batch over several
# machines stays quick:
#   a.mp4     4 s H.264 with B-frames, AAC
#   b.mkv     3 s MPEG-4 part 2, MP3, in Matroska
#   c.mp4     4 s H.264, AAC, with the subtitle file c.srt beside it
#   long.mp4  20 s H.264, AAC: long enough to be caught converting (and chunked, in chunks of 10 s)
set -euo pipefail
RECIPE=2
out=${1:?usage: make_hosts_media.sh OUTPUT_DIR}
mkdir -p "$out"
exec 7>"$out/.lock"
flock 7
if [ "$(cat "$out/.stamp" 2>/dev/null)" = "$RECIPE" ]; then
  exit 0
fi

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
V="testsrc2=size=160x120:rate=25"
A="sine=frequency=330:sample_rate=44100"
ff -f lavfi -i "$V:duration=4" -f lavfi -i "$A:duration=4" -c:v libx264 -preset veryfast -bf 2 -pix_fmt yuv420p \
   -c:a aac -b:a 64k -shortest "$out/a.mp4"
ff -f lavfi -i "$V:duration=3" -f lavfi -i "$A:duration=3" -c:v mpeg4 -q:v 5 -c:a libmp3lame -b:a 64k \
   -shortest "$out/b.mkv"
ff -f lavfi -i "$V:duration=4" -f lavfi -i "$A:duration=4" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
   -c:a aac -b:a 64k -shortest "$out/c.mp4"
cat > "$out/c.srt" <<'SRT'
1
00:00:00,500 --> 00:00:02,000
Beside the clip

2
00:00:02,500 --> 00:00:03,500
Sent along with it
SRT
ff -f lavfi -i "$V:duration=20" -f lavfi -i "$A:duration=20" -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p \
   -c:a aac -b:a 64k -shortest "$out/long.mp4"
echo "$RECIPE" > "$out/.stamp"
