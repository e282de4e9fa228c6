#!/usr/bin/env bash
# Makes the small test clips into the folder given (the build tree's test-media), once per build
# tree: a stamp records the recipe version, and a change of this script's RECIPE makes them anew.
# Later work adds clips by adding lines below and raising RECIPE.
set -euo pipefail
RECIPE=19
out=${1:?usage: make_test_media.sh OUTPUT_DIR [MAKE_BITMAP_SUBTITLES]}
bitmap_subtitles=${2:-}
mkdir -p "$out"
exec 9>"$out/.lock"
flock 9
# The black-bar clips keep a recipe of their own.
"$(dirname "$0")/make_bar_media.sh" "$out/bars"
# So do the even-loudness clips.
"$(dirname "$0")/make_loudness_media.sh" "$out/loudness"
# And the clips of chunked and resumed conversions.
"$(dirname "$0")/make_chunk_media.sh" "$out/chunks"
# And the subtitle-file and synchronisation clips.
"$(dirname "$0")/make_sync_media.sh" "$out/sync"
# And the clips of batches spread over machines.
"$(dirname "$0")/make_hosts_media.sh" "$out/hosts"
# And the clips of conversions that keep the streams as they are.
"$(dirname "$0")/make_keep_media.sh" "$out/keep"
if [ "$(cat "$out/.stamp" 2>/dev/null)" = "$RECIPE" ]; then
  exit 0
fi

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Picture: the test pattern with known colour bars; sound: a sine tone.
V="testsrc=size=320x240:rate=25"
A="sine=frequency=440:sample_rate=44100"

# 2 s H.264/AAC MP4.
ff -f lavfi -i "$V:duration=2" -f lavfi -i "$A:duration=2" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
   -c:a aac -b:a 96k -shortest "$out/h264_aac.mp4"
# 2 s MPEG-4 part 2 / MP3 AVI.
ff -f lavfi -i "$V:duration=2" -f lavfi -i "$A:duration=2" -c:v mpeg4 -q:v 5 -c:a libmp3lame -b:a 128k \
   -shortest "$out/mpeg4_mp3.avi"
# Matroska: H.264, two audio streams (English AAC stereo, German MP3 mono), a subtitle stream,
# global metadata and two chapters.
cat > "$tmp/subs.srt" <<'SRT'
1
00:00:00,200 --> 00:00:00,900
First subtitle

2
00:00:01,000 --> 00:00:01,800
Second subtitle
SRT
cat > "$tmp/meta.txt" <<'META'
;FFMETADATA1
title=Vidorra test clip
artist=Vidorra
comment=two audio streams and a subtitle

[CHAPTER]
TIMEBASE=1/1000
START=0
END=1000
title=Opening

[CHAPTER]
TIMEBASE=1/1000
START=1000
END=2000
title=Closing
META
ff -f lavfi -i "$V:duration=2" -f lavfi -i "$A:duration=2" -f lavfi -i "sine=frequency=880:sample_rate=48000:duration=2" \
   -i "$tmp/subs.srt" -i "$tmp/meta.txt" \
   -map 0:v -map 1:a -map 2:a -map 3:s -map_metadata 4 -map_chapters 4 \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a:0 aac -ac:a:0 2 -c:a:1 libmp3lame -ac:a:1 1 -c:s srt \
   -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger -metadata:s:s:0 language=eng \
   "$out/two_audio_subs.mkv"
# The first clip as MPEG-TS (fed through a named pipe by the tests).
ff -i "$out/h264_aac.mp4" -c copy -f mpegts "$out/h264_aac.ts"
# Two transport streams back to back, the second one's time stamps 60 s later: a jump.
ff -i "$out/h264_aac.mp4" -c copy -f mpegts -output_ts_offset 60 "$tmp/later.ts"
cat "$out/h264_aac.ts" "$tmp/later.ts" > "$out/jump.ts"
# Audio only.
ff -f lavfi -i "$A:duration=2" -c:a libmp3lame -b:a 128k "$out/audio.mp3"
ff -f lavfi -i "$A:duration=2" -c:a pcm_s16le "$out/audio.wav"
# Raw H.264 elementary stream: no container duration.
ff -f lavfi -i "$V:duration=2" -c:v libx264 -preset veryfast -pix_fmt yuv420p -f h264 "$out/raw.h264"
# A width that is not a multiple of 4 (rows of a 24-bit bitmap need padding).
ff -f lavfi -i "testsrc=size=642x360:rate=25:duration=1" -c:v libx264 -preset veryfast -pix_fmt yuv420p "$out/width642.mp4"
# A file name with non-ASCII characters.
cp "$out/h264_aac.mp4" "$out/vidéo ünïcødé 日本.mp4"
# A truncated file (the first third of the MP4) and a file of garbage bytes.
head -c "$(( $(stat -c %s "$out/h264_aac.mp4") / 3 ))" "$out/h264_aac.mp4" > "$out/truncated.mp4"
LC_ALL=C awk 'BEGIN { srand(7); for (i = 0; i < 65536; i++) printf "%c", int(rand() * 256) }' > "$out/garbage.mp4"

# 4 s H.264 (B-frames, a key frame every 10 pictures) with AAC: stepping and seeking.
ff -f lavfi -i "$V:duration=4" -f lavfi -i "$A:duration=4" -c:v libx264 -preset veryfast -g 10 -keyint_min 10 \
   -sc_threshold 0 -pix_fmt yuv420p -c:a aac -b:a 96k -shortest -metadata creation_time=2011-05-01T10:20:30Z \
   "$out/gop10.mp4"
# H.264 without a sample aspect ratio (0/1).
ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=0.2" -vf setsar=0 -c:v libx264 -preset veryfast -pix_fmt yuv420p \
   "$out/sar0.mp4"
# MPEG transport stream with one program carrying a provider and a service name.
ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=0.5" -f lavfi -i "$A:duration=0.5" -c:v mpeg2video -c:a mp2 \
   -metadata service_provider=Kestrune -metadata service_name=Probe "$out/program.ts"
# A still picture of red, green and blue stripes.
ff -f lavfi -i "rgbtestsrc=size=96x64" -frames:v 1 -pix_fmt rgb24 "$out/still.png"
# 2 s of SMPTE colour bars with a tone: pictures whose colours a screen grab can find.
ff -f lavfi -i "smptebars=size=320x240:rate=25:duration=2" -f lavfi -i "$A:duration=2" -c:v libx264 -preset veryfast \
   -pix_fmt yuv420p -c:a aac -b:a 96k -shortest "$out/bars.mp4"
# 10 s of the same bars: the crop window's previews play on while a test works with them.
ff -f lavfi -i "smptebars=size=320x240:rate=25:duration=10" -f lavfi -i "$A:duration=10" -c:v libx264 -preset veryfast \
   -pix_fmt yuv420p -c:a aac -b:a 64k -shortest "$out/bars_long.mp4"
# The same with a key picture every fifth, so that a seek lands within 0.2 s of where it was asked.
ff -f lavfi -i "smptebars=size=320x240:rate=25:duration=10" -f lavfi -i "$A:duration=10" -c:v libx264 -preset veryfast \
   -g 5 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest "$out/bars_keyed.mp4"

# Eight pictures whose times (in frames of 1/25 s) are 0 1 2.2 4.5 4.6 4.8 6 7: late, very late
# and early pictures for the frame-rate synchronisation.
ff -f lavfi -i "testsrc=size=160x120:rate=25" -frames:v 8 \
   -vf "settb=1/1000,setpts='if(eq(N,2),2.2,if(eq(N,3),4.5,if(eq(N,4),4.6,if(eq(N,5),4.8,N))))/(25*TB)'" \
   -vsync 0 -enc_time_base 1:1000 -c:v libx264 -preset veryfast -bf 0 -pix_fmt yuv420p "$out/irregular.mkv"
# Video from 0 s, audio only from 0.5 s.
ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=2" -itsoffset 0.5 -f lavfi -i "$A:duration=1.5" \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a pcm_s16le "$out/late_audio.mkv"
# H.264 whose picture size changes after 1 s (320x240, then 160x120).
ff -f lavfi -i "$V:duration=1" -c:v libx264 -preset veryfast -pix_fmt yuv420p -f h264 "$tmp/big.h264"
ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=1" -c:v libx264 -preset veryfast -pix_fmt yuv420p -f h264 "$tmp/small.h264"
cat "$tmp/big.h264" "$tmp/small.h264" > "$out/sizechange.h264"
# H.264 whose packets have corrupted bytes (the stream's header is intact).
ff -i "$out/h264_aac.mp4" -an -c:v copy -bsf:v noise=amount=3 "$out/corrupt.mkv"

# 1 s H.264/AAC: the source that every format of the catalogue converts.
ff -f lavfi -i "$V:duration=1" -f lavfi -i "$A:duration=1" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
   -c:a aac -b:a 96k -shortest "$out/one_second.mp4"
# 20 s MPEG-4/AAC: long enough to stop its conversion in the middle.
ff -f lavfi -i "$V:duration=20" -f lavfi -i "$A:duration=20" -c:v mpeg4 -q:v 5 -c:a aac -b:a 96k -shortest \
   "$out/twenty_seconds.mp4"
# An AVI whose header names a video stream but that holds no packet (what a stop before the
# first picture can leave).
ff -f lavfi -i "testsrc=size=160x120:rate=25" -frames:v 0 -c:v ffv1 "$out/header_only.avi"

# File information: 1 s of video only at 30000/1001 frames per second; a Matroska file with two
# video streams (320x240, then 160x120), whose streams carry no bit rate of their own.
ff -f lavfi -i "testsrc=size=160x120:rate=30000/1001:duration=1" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
   "$out/ntsc_video.mp4"
ff -f lavfi -i "$V:duration=1" -f lavfi -i "testsrc=size=160x120:rate=25:duration=1" -map 0 -map 1 \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p "$out/two_video.mkv"
# 3 s of a busy, noisy picture with a tone: an encoder reaches the bit rate it is asked for.
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=3" -f lavfi -i "$A:duration=3" -vf noise=alls=12:allf=t \
   -c:v libx264 -preset veryfast -crf 26 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest "$out/busy.mp4"
# Sources as they come from phones, cameras and the web, in real/ (vidorra-cli converts the whole
# folder in a test). The merge sources show a white disc on black: it stays round when a picture's
# proportions are kept.
mkdir -p "$out/real"
disc() { echo "color=black:size=$1:rate=25:duration=1,format=gray,geq=lum='if(lt(hypot(X-W/2\,Y-H/2)\,H/4)\,235\,16)',format=yuv420p"; }
ff -f lavfi -i "$(disc 350x262)" -f lavfi -i "$A:duration=1" -c:v libx264 -preset veryfast -c:a aac -b:a 96k \
   -shortest "$out/real/merge_350x262.mp4"
ff -f lavfi -i "$(disc 640x480)" -c:v libx264 -preset veryfast "$out/real/merge_640x480_silent.mp4"
ff -f lavfi -i "$(disc 854x480)" -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=1" -c:v libx264 \
   -preset veryfast -c:a aac -b:a 96k -shortest "$out/real/merge_854x480.mp4"
# A phone's portrait video: stored 320x180 with a display rotation (the "rotate" tag becomes the
# display matrix); grey with a red patch in the stored picture's top left corner.
ff -f lavfi -i "color=gray:size=320x180:rate=25:duration=1,drawbox=x=0:y=0:w=64:h=36:color=red:t=fill" \
   -f lavfi -i "$A:duration=1" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 96k -shortest "$tmp/stored.mp4"
ff -i "$tmp/stored.mp4" -c copy -metadata:s:v:0 rotate=90 "$out/real/rotated_90.mp4"
ff -i "$tmp/stored.mp4" -c copy -metadata:s:v:0 rotate=270 "$out/real/rotated_270.mp4"
# Two video tracks (as in a motion photo): a 16:9 track of 2 pictures, then a 4:3 track of 25
# pictures with the disc and sound. The 4:3 track, with the most pictures, is the one converted.
ff -f lavfi -i "testsrc=size=320x180:rate=25:duration=0.08" -c:v libx264 -preset veryfast -pix_fmt yuv420p "$tmp/short.mp4"
ff -f lavfi -i "$(disc 320x240)" -f lavfi -i "$A:duration=1" -c:v libx264 -preset veryfast -c:a aac -b:a 96k \
   -shortest "$tmp/long.mp4"
ff -i "$tmp/short.mp4" -i "$tmp/long.mp4" -map 0:v -map 1:v -map 1:a -c copy "$out/real/two_video_tracks.mp4"
# An MP3 with a cover picture.
ff -f lavfi -i "$A:duration=2" -i "$out/still.png" -map 0 -map 1 -c:a libmp3lame -b:a 96k -c:v png \
   -disposition:v:0 attached_pic -id3v2_version 3 "$out/real/cover.mp3"
# Odd picture sizes: MPEG-4 part 2 with sound in AVI, FFV1 in Matroska.
ff -f lavfi -i "testsrc=size=161x121:rate=25:duration=1" -f lavfi -i "$A:duration=1" -c:v mpeg4 -q:v 5 \
   -pix_fmt yuv420p -c:a libmp3lame -b:a 96k -shortest "$out/real/odd_161x121.avi"
ff -f lavfi -i "testsrc=size=175x143:rate=25:duration=1" -c:v ffv1 -pix_fmt yuv420p "$out/real/odd_175x143.mkv"
# A fragmented MP4's initialisation segment alone: streams described, no sample.
ff -f lavfi -i "$V:duration=1" -c:v libx264 -preset veryfast -pix_fmt yuv420p -movflags frag_keyframe+empty_moov \
   "$tmp/fragmented.mp4"
head -c "$(( $(grep -obUa moof "$tmp/fragmented.mp4" | head -1 | cut -d: -f1) - 4 ))" "$tmp/fragmented.mp4" \
  > "$out/real/init_segment_only.mp4"
# A transport stream whose pictures start 12 s after its sound: the usual first look at the file
# does not reach them (their size stays unknown).
ff -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=13.5" -f lavfi -i "testsrc=size=320x240:rate=25:duration=1" \
   -filter_complex "[1:v]setpts=PTS+12/TB[v]" -map "[v]" -map 0:a -c:v libx264 -preset veryfast -pix_fmt yuv420p \
   -c:a mp2 -b:a 32k -f mpegts "$out/real/late_video.ts"
# Sound alone in FLAC: its decoder works on several packets at once.
ff -f lavfi -i "$A:duration=2" -c:a flac "$out/real/audio_only.flac"
# Video alone at one picture a second, cut with an edit list: pictures at 0 .. 13 s, each shown a
# second, in a container that says 14.5 s.
ff -f lavfi -i "testsrc=size=160x120:rate=1:duration=20" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
   "$tmp/one_per_second.mp4"
ff -ss 2.5 -i "$tmp/one_per_second.mp4" -t 12.5 -c copy "$out/real/edit_list.mp4"

# Every track of a source: 3 s with two sound tracks (English, default; French, titled), subtitles
# as SRT (English: 0.4-1.2 s), ASS (French: 0.5-1.5 s) and DVD pictures (German: 1.4-2.2 s, a
# white box with a black border in the lower middle, made by make_bitmap_subtitles), none shown
# by default, two chapters and the file's own metadata.
if [ -n "$bitmap_subtitles" ]; then
  cat > "$tmp/tracks_en.srt" <<'SRT'
1
00:00:00,400 --> 00:00:01,200
Hello from the first track
SRT
  cat > "$tmp/tracks_fr.ass" <<'ASS'
[Script Info]
ScriptType: v4.00+
PlayResX: 320
PlayResY: 240

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,DejaVu Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.50,0:00:01.50,Default,,0,0,0,,Bonjour du deuxième
ASS
  cat > "$tmp/tracks_meta.txt" <<'META'
;FFMETADATA1
title=Every track
comment=two sound tracks, three subtitle tracks
date=2011

[CHAPTER]
TIMEBASE=1/1000
START=0
END=1500
title=First half

[CHAPTER]
TIMEBASE=1/1000
START=1500
END=3000
title=Second half
META
  "$bitmap_subtitles" "$tmp/tracks_de.mkv" 320 240 deu 1400-2200
  ff -f lavfi -i "$V:duration=3" -f lavfi -i "$A:duration=3" -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=3" \
     -i "$tmp/tracks_en.srt" -i "$tmp/tracks_fr.ass" -i "$tmp/tracks_de.mkv" -i "$tmp/tracks_meta.txt" \
     -map 0:v -map 1:a -map 2:a -map 3:s -map 4:s -map 5:s -map_metadata 6 -map_chapters 6 \
     -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k -c:s:0 srt -c:s:1 ass -c:s:2 copy \
     -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra -metadata:s:a:1 title=Français \
     -metadata:s:s:0 language=eng -metadata:s:s:1 language=fra -metadata:s:s:2 language=deu \
     -disposition:a:0 default -disposition:a:1 0 -disposition:s:0 0 -disposition:s:1 0 -disposition:s:2 0 \
     "$out/tracks.mkv"
fi
# A phone's motion photo: an HEVC picture stored 320x180 and turned (270), grey with a red patch in
# the stored picture's top left corner, with sound, beside a second, larger HEVC track of 2
# pictures turned the same way (the still). The turned track with the most pictures is converted.
ff -f lavfi -i "color=gray:size=320x180:rate=25:duration=1,drawbox=x=0:y=0:w=64:h=36:color=red:t=fill" \
   -f lavfi -i "$A:duration=1" -c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p \
   -c:a aac -b:a 96k -shortest "$tmp/motion.mp4"
ff -f lavfi -i "testsrc=size=480x360:rate=25:duration=0.08" -c:v libx265 -preset ultrafast \
   -x265-params log-level=error -pix_fmt yuv420p "$tmp/still.mp4"
ff -i "$tmp/motion.mp4" -i "$tmp/still.mp4" -map 0:v -map 1:v -map 0:a -c copy -tag:v hvc1 \
   -metadata:s:v:0 rotate=270 -metadata:s:v:1 rotate=270 "$out/real/motion_photo.mp4"

# Turned pictures with one or two video tracks, in turned/: rotN_one.mp4 holds one track stored
# 160x96 (grey, a red patch in its top left corner, 10 pictures) with sound, turned N degrees;
# rotN_first.mp4 and rotN_second.mp4 add a larger track of 2 pictures (200x152) turned the same
# way, after or before it. The track with the most pictures is the one converted.
mkdir -p "$out/turned"
ff -f lavfi -i "color=gray:size=160x96:rate=25:duration=0.4,drawbox=x=0:y=0:w=32:h=24:color=red:t=fill" \
   -f lavfi -i "$A:duration=0.4" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest \
   "$tmp/taken.mp4"
ff -f lavfi -i "testsrc=size=200x152:rate=25:duration=0.08" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
   "$tmp/other.mp4"
for turn in 90 180 270; do
  ff -i "$tmp/taken.mp4" -c copy -metadata:s:v:0 rotate=$turn "$out/turned/rot${turn}_one.mp4"
  ff -i "$tmp/taken.mp4" -i "$tmp/other.mp4" -map 0:v -map 1:v -map 0:a -c copy \
     -metadata:s:v:0 rotate=$turn -metadata:s:v:1 rotate=$turn "$out/turned/rot${turn}_first.mp4"
  ff -i "$tmp/other.mp4" -i "$tmp/taken.mp4" -map 0:v -map 1:v -map 1:a -c copy \
     -metadata:s:v:0 rotate=$turn -metadata:s:v:1 rotate=$turn "$out/turned/rot${turn}_second.mp4"
done

# A still picture with a tone, 2 s: fitted into a generous size its encoder spends no more at a
# higher bit rate, and the file is handed over as it came, far under the size.
ff -loop 1 -framerate 25 -i "$out/still.png" -f lavfi -i "sine=duration=2" -t 2 -pix_fmt yuv420p \
   -c:v libx264 -c:a aac "$out/still_sound.mp4"

# Subtitles alone in MP4, as streaming services cut them: a timed text track (mov_text) and a TTML
# track (stpp, which the libraries read as a data track). No picture and no sound to convert.
printf 'WEBVTT\n\n00:00:00.000 --> 00:00:02.000\nFirst cue\n\n00:00:02.500 --> 00:00:04.000\nSecond cue\n' \
  > "$tmp/cues.vtt"
ff -i "$tmp/cues.vtt" -c:s mov_text "$out/subtitles_only.mp4"
ff -i "$tmp/cues.vtt" -c:s ttml -f mp4 "$out/ttml_only.mp4"

# Sound the installed libraries cannot decode: the first clip with its AAC sample entry renamed to
# MPEG-H 3D Audio ("mhm1") and its decoder description hidden (same sizes, so the file stays sound).
perl -0777 -pe 's/mp4a/mhm1/; s/esds/xsds/' "$out/h264_aac.mp4" > "$out/mpegh_audio.mp4"

echo "$RECIPE" > "$out/.stamp"
