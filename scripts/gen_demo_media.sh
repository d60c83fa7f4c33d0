#!/usr/bin/env bash
# Makes the demo account's movie and song, resources/demo/clip.mp4 and resources/demo/tone.mp3,
# which kelvo-server compiles into itself. Run by hand only when they are to change; the
# outputs are committed, so neither the build nor the server needs ffmpeg.
#   clip.mp4: 2 s, 320 x 240, 15 frames/s, H.264 baseline with a mono AAC tone, moov first
#   tone.mp3: 2 s, a 440 Hz tone, 64 kbit/s mono MPEG-1 Layer III with an ID3v2 title
set -euo pipefail

out="$(cd "$(dirname "$0")/.." && pwd)/resources/demo"
mkdir -p "$out"
common=(-hide_banner -loglevel error -y)
# no encoder names or dates in the files, so a new run changes them only when this script does
plain=(-fflags +bitexact -map_metadata -1)

ffmpeg "${common[@]}" \
    -f lavfi -i "testsrc2=size=320x240:rate=15:duration=2" \
    -f lavfi -i "sine=frequency=660:sample_rate=22050:duration=2" \
    -c:v libx264 -profile:v baseline -preset veryslow -crf 30 -pix_fmt yuv420p -g 15 \
    -flags:v +bitexact -c:a aac -b:a 24k -ac 1 -flags:a +bitexact \
    -movflags +faststart -shortest "${plain[@]}" "$out/clip.mp4"

ffmpeg "${common[@]}" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
    -c:a libmp3lame -b:a 64k -ac 1 -metadata title="Kelvo 铃声" -id3v2_version 3 \
    "${plain[@]}" "$out/tone.mp3"

ls -l "$out/clip.mp4" "$out/tone.mp3"
