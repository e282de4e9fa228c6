#!/usr/bin/env bash
# Makes the black-bar clips into the folder given (test-media/bars), once per build tree: a stamp
# records the recipe version, and a change of RECIPE makes them anew. Each clip's name says the
# bars it carries; the tests know the exact margins from the numbers below.
set -euo pipefail
RECIPE=6
out=${1:?usage: make_bar_media.sh OUTPUT_DIR}
mkdir -p "$out"
exec 8>"$out/.lock"
flock 8
if [ "$(cat "$out/.stamp" 2>/dev/null)" = "$RECIPE" ]; then
  exit 0
fi

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A busy, moving picture of a given size (the film inside the bars).
film() { echo "testsrc2=size=$1:rate=25:duration=${2:-4}"; }
# H.264 as a camera or a web site would give it: a key frame every second, B-frames.
x264() { echo "-c:v libx264 -preset veryfast -crf 23 -g 25 -pix_fmt yuv420p"; }

# 2.39:1 in 16:9: 640x268 in 640x360, bars of 46 rows.
ff -f lavfi -i "$(film 640x268),pad=640:360:0:46:black" $(x264) "$out/scope_in_16x9.mp4"
# The same for 10 s: the crop window's previews play on while a test works with them.
ff -f lavfi -i "$(film 640x268 10),pad=640:360:0:46:black" $(x264) "$out/scope_in_16x9_long.mp4"
# 4:3 pillar-boxed in 16:9: 480x360 in 640x360, bars of 80 columns.
ff -f lavfi -i "$(film 480x360),pad=640:360:80:0:black" $(x264) "$out/pillar_4x3_in_16x9.mp4"
# 16:9 letter-boxed in 4:3: 640x360 in 640x480, bars of 60 rows.
ff -f lavfi -i "$(film 640x360),pad=640:480:0:60:black" $(x264) "$out/letter_16x9_in_4x3.mp4"
# Window-boxed (a phone's recording of a screen): 480x270 in 640x360, 80 columns and 45 rows.
# (Odd bars are padded as RGB: a 4:2:0 pad would move them to an even row.)
ff -f lavfi -i "$(film 480x270),format=rgb24,pad=640:360:80:45:black" $(x264) "$out/window_boxed.mp4"
# 2.39:1 in 16:9 with bars of noisy dark grey (an analogue capture) and a bright line along the
# picture's top edge.
ff -f lavfi -i "color=c=0x262626:size=640x360:rate=25:duration=4,noise=alls=24:allf=t" -f lavfi -i "$(film 640x268)" \
   -filter_complex "[0:v][1:v]overlay=0:46:shortest=1,drawbox=x=0:y=0:w=640:h=2:color=white:t=fill" \
   $(x264) "$out/noisy_grey_bars.mp4"
# 2.39:1 in 16:9 fading to black from 0.4 s to 1.2 s, a dark scene (an eighth of the light,
# almost no colour) up to 2.2 s, then the film again.
ff -f lavfi -i "$(film 640x268 1.2),fade=t=out:st=0.4:d=0.8" \
   -f lavfi -i "$(film 640x268 1),lutyuv=y=16+(val-16)/8:u=128+(val-128)/8:v=128+(val-128)/8" \
   -f lavfi -i "$(film 640x268 1.8),fade=t=in:st=0:d=0.3" \
   -filter_complex "[0:v][1:v][2:v]concat=n=3:v=1,pad=640:360:0:46:black" $(x264) "$out/dark_scene_fade.mp4"
# 2.39:1 in 16:9 with a channel's logo standing in the bottom bar.
ff -f lavfi -i "$(film 640x268),pad=640:360:0:46:black,drawbox=x=548:y=326:w=72:h=22:color=white:t=4,drawbox=x=560:y=332:w=20:h=10:color=yellow:t=fill" \
   $(x264) "$out/logo_in_bar.mp4"
# No bars at all.
ff -f lavfi -i "$(film 640x360)" $(x264) "$out/no_bars.mp4"
# An odd picture size, 4:2:0: 321x181 in 321x241, bars of 30 rows (FFV1 keeps every pixel).
ff -f lavfi -i "$(film 321x181 2),format=rgb24,pad=321:241:0:30:black,format=yuv420p" -c:v ffv1 -g 25 \
   "$out/odd_321x241.mkv"
# The aspect changes half way: 2 s of 2.39:1 (bars of 46 rows), then 2 s of 1.85:1 (640x346,
# bars of 7 rows).
ff -f lavfi -i "$(film 640x268 2),pad=640:360:0:46:black" -f lavfi -i "$(film 640x346 2),format=rgb24,pad=640:360:0:7:black,format=yuv420p" \
   -filter_complex "[0:v][1:v]concat=n=2:v=1" $(x264) "$out/aspect_change.mp4"
# Stored turned (a phone held upright): 640x360 stored with 40 rows above and 60 below; the
# "rotate" tag of 90 becomes a display matrix that turns it a quarter counterclockwise, so that
# upright (360x640) the bars are 40 columns on the left and 60 on the right.
ff -f lavfi -i "$(film 640x260),pad=640:360:0:40:black" $(x264) "$tmp/stored.mp4"
ff -i "$tmp/stored.mp4" -c copy -metadata:s:v:0 rotate=90 "$out/turned_90.mp4"

# 2.39:1 in 16:9 stored other ways: 10-bit H.264, full-range Motion JPEG, RGB in FFV1.
ff -f lavfi -i "$(film 640x268 2),pad=640:360:0:46:black" -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p10le \
   "$out/scope_10bit.mkv"
ff -f lavfi -i "$(film 640x268 2),pad=640:360:0:46:black" -c:v mjpeg -q:v 4 -pix_fmt yuvj420p "$out/scope_full_range.avi"
ff -f lavfi -i "$(film 640x268 2),pad=640:360:0:46:black" -c:v ffv1 -g 25 -pix_fmt bgr0 "$out/scope_rgb.mkv"

# Pictures whose edges are dark without being bar: each must keep every line of picture.
# 2.39:1 in 16:9 (bars of 46 rows): the picture's top 24 rows are a black stripe that a yellow box
# crosses from the picture, its bottom 20 rows a dark blue stripe.
ff -f lavfi -i "$(film 640x268),drawbox=x=0:y=0:w=640:h=24:color=black:t=fill,drawbox=x=300:y=0:w=60:h=80:color=yellow:t=fill,drawbox=x=0:y=248:w=640:h=20:color=0x0c0c40:t=fill,pad=640:360:0:46:black" \
   $(x264) "$out/stripes_in_letterbox.mp4"
# 512x360 in 640x360 (bars of 64 columns): the picture's left 36 columns are a black stripe that a
# white line moving down and a still light blue box cross; its right 40 columns are black with dark
# grey bands moving down, without colour or anything bright (a black-and-white night: only the
# movement tells).
ff -f lavfi -i "$(film 512x360),drawbox=x=0:y=0:w=36:h=360:color=black:t=fill,drawbox=x=0:y=200:w=90:h=30:color=0x40c0ff:t=fill" \
   -f lavfi -i "color=c=white:size=200x6:rate=25" \
   -f lavfi -i "color=c=black:size=40x360:rate=25:duration=4,format=yuv420p,geq=lum='16+30*gt(sin(Y/9-T*5)\,0.4)':cb=128:cr=128" \
   -filter_complex "[0:v][1:v]overlay=x=0:y='mod(t*80,354)':shortest=1[lined];[lined][2:v]overlay=472:0,pad=640:360:64:0:black" \
   $(x264) "$out/stripes_in_pillarbox.mp4"
# No bars: the left 40 columns are a black stripe crossed low down by a white strip, the top 30
# rows a dark green stripe.
ff -f lavfi -i "$(film 640x360),drawbox=x=0:y=0:w=40:h=360:color=black:t=fill,drawbox=x=0:y=300:w=120:h=14:color=white:t=fill,drawbox=x=40:y=0:w=600:h=30:color=0x0a3010:t=fill" \
   $(x264) "$out/stripes_no_bars.mp4"
# No bars: the film under a strong vignette (its edges dark red and dark cyan) crossed by a pale
# line moving down.
ff -f lavfi -i "$(film 640x360),vignette=angle=PI/3" -f lavfi -i "color=c=0xf0f0a0:size=640x4:rate=25" \
   -filter_complex "[0:v][1:v]overlay=x=0:y='mod(t*90,356)':shortest=1" $(x264) "$out/vignette_no_bars.mp4"
# No bars: a slowly zooming fractal under a strong vignette, its edges dark grey with hardly any
# colour left, rising smoothly to the picture; a white box moves along the bottom.
ff -f lavfi -i "mandelbrot=size=640x360:rate=25,trim=duration=4,vignette=angle=PI/3" -f lavfi -i "color=c=white:size=20x20:rate=25" \
   -filter_complex "[0:v][1:v]overlay=x='mod(t*150,620)':y=330:shortest=1" $(x264) "$out/fractal_vignette_no_bars.mp4"
# Night scenes, dark but in colour (a sixth of the light): a moving fractal 640x340 in 640x480
# (bars of 70 rows), and the busy film without bars (a fifth of the light, half the colour).
ff -f lavfi -i "mandelbrot=size=640x340:rate=25,trim=duration=4,lutyuv=y=16+(val-16)/6,pad=640:480:0:70:black" \
   $(x264) "$out/night_letterbox.mp4"
ff -f lavfi -i "$(film 640x360),lutyuv=y=16+(val-16)/5:u=128+(val-128)/2:v=128+(val-128)/2" $(x264) "$out/night_no_bars.mp4"

echo "$RECIPE" > "$out/.stamp"
