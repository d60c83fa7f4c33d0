# Writes OUTPUT, the source of DemoMedia: the bytes of MP4 and MP3 as arrays.
#   cmake -DMP4=clip.mp4 -DMP3=tone.mp3 -DOUTPUT=DemoMedia.cpp -P EmbedDemoMedia.cmake
function(byte_array name file out)
    file(READ "${file}" hex HEX)
    # 16 bytes a line keeps the generated file readable
    string(REPEAT "[0-9a-f]" 32 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    set(${out} "const unsigned char ${name}[] = {\n    ${bytes}\n};\n" PARENT_SCOPE)
endfunction()

byte_array(kMp4 "${MP4}" mp4)
byte_array(kMp3 "${MP3}" mp3)
file(WRITE "${OUTPUT}.tmp" "// Generated from resources/demo by server/EmbedDemoMedia.cmake.
#include \"server/DemoMedia.h\"

namespace kelvo::server {

namespace {

${mp4}
${mp3}
}  // namespace

std::string_view DemoMedia::mp4() { return {reinterpret_cast<const char*>(kMp4), sizeof kMp4}; }

std::string_view DemoMedia::mp3() { return {reinterpret_cast<const char*>(kMp3), sizeof kMp3}; }

}  // namespace kelvo::server
")
# only a changed file is rewritten, so an unchanged one compiles once
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
