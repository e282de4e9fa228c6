// Our own file access: names in the unicode form are opened, probed and read through it, outputs
// written through it, and named pipes can be waited on and interrupted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FFLoad.h"
#include "FFPtr.h"
#include "FFUtils.h"
#include "TestSupport.h"
#include "UnicodeProtocol.h"

using namespace vidorra;
using namespace std::chrono_literals;
using vidorra::test::TestMedia;
using vidorra::test::TTempDir;

namespace {

// A fixture whose SetUp loads the engine libraries before each test, so that the av:: calls below
// can be made.
class UnicodeProtocolTest : public ::testing::Test {
protected:
    void SetUp() override { vidorra::test::LoadEngineLibraries(); }

    // Opens, probes and reads every packet; returns the packet count.
    static int ReadAll(const std::string& ALibraryName, int AExpectedStreams) {
        AVFormatContext* raw = nullptr;
        // A negative result means no context was opened; ReadAll then returns -1, so that any
        // check on the packet count fails.
        const int rc = OpenInputContext(&raw, ALibraryName, nullptr, nullptr);
        EXPECT_EQ(rc, 0) << ErrorText(ALibraryName, rc);
        if (rc < 0) return -1;
        TInputContextPtr ctx(raw);
        EXPECT_GE(av::avformat_find_stream_info(ctx.get(), nullptr), 0);
        EXPECT_EQ(static_cast<int>(ctx->nb_streams), AExpectedStreams);
        int packets = 0;
        TPacketPtr pkt = MakePacket();
        while (av::av_read_frame(ctx.get(), pkt.get()) >= 0) {
            ++packets;
            // Each packet is unreferenced before the next read, so that its data is released and
            // the same packet is filled again.
            av::av_packet_unref(pkt.get());
        }
        return packets;
    }
};

}  // namespace

TEST_F(UnicodeProtocolTest, AUnicodeFormNameIsOpenedProbedAndReadThroughOurIO) {
    const std::string name = TestMedia("vidéo ünïcødé 日本.mp4");
    const int plain = ReadAll(name, 2);
    // The same file read by its plain name and through the "unicode:utf8:" prefix must give the
    // same packet count, so our own IO delivers every packet.
    const int viaOwnIO = ReadAll("unicode:utf8:" + name, 2);
    EXPECT_GT(plain, 50);
    EXPECT_EQ(viaOwnIO, plain);

    AVFormatContext* raw = nullptr;
    ASSERT_EQ(OpenInputContext(&raw, "unicode:utf8:" + name, nullptr, nullptr), 0);
    TInputContextPtr ctx(raw);
    EXPECT_TRUE(IsOwnIOContext(ctx->pb));
    // The context's url holds the name without the prefix.
    EXPECT_EQ(std::string(ctx->url), name);
    EXPECT_GT(ctx->duration, 1900000);
}

TEST_F(UnicodeProtocolTest, ANameThatIsNotUtf8TravelsInTheUnicodeForm) {
    TTempDir tmp;
    // The bytes in this name are not valid UTF-8.
    const std::string odd = tmp.File("odd \xff\xfe name.mp4");
    std::filesystem::copy_file(TestMedia("h264_aac.mp4"), odd);
    const std::string forLibrary = FileNameForLibrary(odd);
    // A search from position 0 only matches at the start, so this checks that the name begins with
    // the prefix.
    ASSERT_EQ(forLibrary.rfind("unicode:utf8:", 0), 0u);
    EXPECT_GT(ReadAll(forLibrary, 2), 50);
}

TEST_F(UnicodeProtocolTest, OutputsAreWrittenThroughOurIO) {
    TTempDir tmp;
    const std::string target = tmp.File("ausgabe ä.bin");
    AVIOContext* pb = nullptr;
    ASSERT_EQ(OpenIOContext(&pb, "unicode:utf8:" + target, AVIO_FLAG_WRITE, nullptr, nullptr), 0);
    ASSERT_TRUE(IsOwnIOContext(pb));
    std::string payload(100000, 'z');
    payload[0] = 'A';
    av::avio_write(pb, reinterpret_cast<const unsigned char*>(payload.data()), static_cast<int>(payload.size()));
    // Seeks back to offset 1 and overwrites one byte, so the file must read "AB" followed by z's,
    // which shows that seeking works while writing.
    av::avio_seek(pb, 1, SEEK_SET);
    av::avio_w8(pb, 'B');
    EXPECT_EQ(CloseIOContext(&pb), 0);
    // CloseIOContext also clears the caller's pointer.
    EXPECT_EQ(pb, nullptr);
    payload[1] = 'B';
    EXPECT_EQ(vidorra::test::ReadFile(target), payload);
}

TEST_F(UnicodeProtocolTest, AMissingFileGivesTheSystemErrorAndNoContext) {
    TTempDir tmp;
    AVFormatContext* raw = nullptr;
    const int rc = OpenInputContext(&raw, "unicode:utf8:" + tmp.File("nicht da.mp4"), nullptr, nullptr);
    EXPECT_EQ(rc, AVERROR(ENOENT));
    EXPECT_EQ(raw, nullptr);
    // ErrorText puts the given name and ": " before the system's text.
    EXPECT_EQ(ErrorText("x", rc), "x: No such file or directory");
}

TEST_F(UnicodeProtocolTest, APipeIsReadWhenAWriterComes) {
    TTempDir tmp;
    const std::string fifo = tmp.File("feed");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string data = vidorra::test::ReadFile(TestMedia("mpeg4_mp3.avi"));
    // The writer waits 200 ms, so ReadAll opens the pipe before any writer exists and has to wait
    // for one.
    std::thread writer([&] {
        std::this_thread::sleep_for(200ms);
        std::ofstream out(fifo, std::ios::binary);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    });
    const int packets = ReadAll(fifo, 2);
    writer.join();
    EXPECT_GT(packets, 50);
}

TEST_F(UnicodeProtocolTest, WaitingOnAPipeNobodyWritesToEndsWhenInterrupted) {
    TTempDir tmp;
    const std::string fifo = tmp.File("silent");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    vidorra::test::TWatchdog watchdog(20s, "opening a silent pipe never returned");
    // The deadline is static because a lambda with no capture is needed to make a plain function
    // pointer for the callback.
    static std::chrono::steady_clock::time_point deadline;
    deadline = std::chrono::steady_clock::now() + 300ms;
    AVFormatContext* raw = av::avformat_alloc_context();
    // Returns 1 once the 300 ms are past, which ends the wait for a writer.
    raw->interrupt_callback.callback = [](void*) { return std::chrono::steady_clock::now() > deadline ? 1 : 0; };
    const auto start = std::chrono::steady_clock::now();
    const int rc = OpenInputContext(&raw, fifo, nullptr, nullptr);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(rc, AVERROR_EXIT);
    EXPECT_EQ(raw, nullptr);
    // A wait of at least 250 ms shows that the open blocked until the interrupt; the margin under
    // 300 ms allows for the clock.
    EXPECT_GE(waited, 250ms);
}
