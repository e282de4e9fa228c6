#!/usr/bin/env bash
# Makes the even-loudness clips into the folder given (the test-media folder's "loudness"), once:
# a stamp records the recipe version. Each is 4 s of a small grey picture with AAC sound:
#   quiet.mp4        pink noise in bursts, about -43 LUFS (a gain alone reaches -16)
#   loud.mp4         two steady tones, about -8 LUFS
#   peaky.mp4        a soft tone with short loud clicks: a gain to -16 LUFS would push them over
#                    -1 dBTP (the limiter is needed)
#   silent_track.mkv the quiet noise as track 1 and digital silence as track 2
#   long_sound.m4a   10 minutes of pink noise, sound only: a measure that lasts (the windows' tests)
set -euo pipefail
RECIPE=2
out=${1:?usage: make_loudness_media.sh OUTPUT_DIR}
mkdir -p "$out"
if [ "$(cat "$out/.stamp" 2>/dev/null)" = "$RECIPE" ]; then
  exit 0
fi
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
V="color=gray:size=160x96:rate=25:duration=4"
video=(-c:v libx264 -preset veryfast -pix_fmt yuv420p)
sound=(-ac 2 -c:a aac -b:a 128k)
QUIET="anoisesrc=color=pink:amplitude=0.05:sample_rate=48000:duration=4,volume='if(lt(mod(t\,0.8)\,0.5)\,1\,0.1)':eval=frame"
ff -f lavfi -i "$V" -f lavfi -i "$QUIET" "${video[@]}" "${sound[@]}" -shortest "$out/quiet.mp4"
ff -f lavfi -i "$V" -f lavfi -i "aevalsrc='0.45*sin(2*PI*440*t)+0.4*sin(2*PI*554*t)':s=48000:d=4" \
   "${video[@]}" "${sound[@]}" -shortest "$out/loud.mp4"
ff -f lavfi -i "$V" \
   -f lavfi -i "aevalsrc='0.03*sin(2*PI*300*t)*sin(2*PI*3*t)+0.95*sin(2*PI*1000*t)*lt(mod(t\,1)\,0.01)':s=48000:d=4" \
   "${video[@]}" "${sound[@]}" -shortest "$out/peaky.mp4"
ff -f lavfi -i "$V" -f lavfi -i "$QUIET" -f lavfi -i "anullsrc=r=48000:cl=stereo:d=4" \
   -map 0:v -map 1:a -map 2:a "${video[@]}" "${sound[@]}" -shortest "$out/silent_track.mkv"
ff -f lavfi -i "anoisesrc=color=pink:amplitude=0.1:sample_rate=48000:duration=600" -ac 1 -c:a aac -b:a 32k \
   "$out/long_sound.m4a"
echo "$RECIPE" > "$out/.stamp"
