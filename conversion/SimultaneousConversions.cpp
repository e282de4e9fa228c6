#include "SimultaneousConversions.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <thread>

#include "Catalogue.h"
#include "CatalogueText.h"
#include "FFmpegOptionText.h"

namespace vidorra {

namespace {

// Pictures of this many pixels keep one core busy in the encoders that split a picture among
// threads; any other encoder (and every audio encoder) works on one core.
struct TThreadedEncoder {
    const char* Codec;
    double PixelsPerCore;
};
constexpr TThreadedEncoder ThreadedEncoders[] = {
    {"libx264", 640.0 * 360.0},
    {"libx265", 640.0 * 360.0},
    // Measured on two cores: two 720p VP9 tasks at once convert in 2/3 of the time of one after
    // the other.
    {"libvpx-vp9", 1280.0 * 720.0},
};

// The memory one encoder instance takes while it converts, by the pictures' size: a base and an
// amount per million pixels, fitted to the peak resident size of the ffmpeg tool converting 720p
// and 1080p on two cores (x264: 280 and 511 MB; SVT-AV1 preset 8: 381 and 730 MB; libaom
// cpu-used 8: 264 and 458 MB); decoding and filtering are in the base.
struct TEncoderMemory {
    const char* Codec;
    double BaseMB;
    double MBPerMegapixel;
};
constexpr TEncoderMemory EncoderMemory[] = {
    {"libx264", 95, 200},
    {"libx265", 107, 179},
    {"libvpx-vp9", 96, 132},
    {"libaom-av1", 109, 168},
    {"libsvtav1", 101, 303},
};
// Any other encoder: as MPEG-4 part 2 (96 MB at 720p, 141 MB at 1080p).
constexpr TEncoderMemory OtherEncoderMemory{"", 60, 39};
// The share of the available memory the tasks of a run may take together: the rest stays for
// the desktop and the files' cache.
constexpr double MemoryShare = 0.75;

// The share of the machine one task can keep busy however many threads its encoder has: the
// source is read and decoded, the pictures scaled and the file written on the task's own thread,
// and the encoder's threads start and end idle. Measured on two cores: one 1080p-to-720p x264
// task kept 1.65 cores busy, two at once 1.89, and the batch took 0.86 of the time.
constexpr double TaskCoreShare = 0.8;

bool IsWholeNumber(const std::string& AText) {
    return !AText.empty() && AText.size() <= 9 &&
           std::all_of(AText.begin(), AText.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A whole number from a catalogue value; 0 when it is not one.
int NumberOf(const std::string& AText) { return IsIntegerText(AText) ? TextToInt(AText) : 0; }

// "threads=N" among the format's extra parameters: the encoder is told how many threads to use.
std::optional<int> ThreadsOption(const TFormat& AFormat) {
    for (const TOptionLine& line : ParseOptionText(AFormat.ExtraParam)) {
        int threads = 0;
        if (line.Name == "threads" && TryStrToInt(line.Value, threads) && threads > 0) return threads;
    }
    return std::nullopt;
}

}  // namespace

int ValidSimultaneous(int ASetting) {
    return ASetting >= 1 && ASetting <= MaxSimultaneous ? ASetting : AutoSimultaneous;
}

std::string SimultaneousCaption(int ASetting) {
    const int setting = ValidSimultaneous(ASetting);
    return setting == AutoSimultaneous ? "Auto" : std::to_string(setting);
}

std::vector<int> SimultaneousChoices() {
    std::vector<int> choices{AutoSimultaneous};
    for (int n = 1; n <= MaxSimultaneous; ++n) choices.push_back(n);
    return choices;
}

std::optional<int> ParseSimultaneous(const std::string& AText) {
    std::string lower = AText;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "auto") return AutoSimultaneous;
    if (!IsWholeNumber(AText)) return std::nullopt;
    const int number = std::stoi(AText);
    if (number < 1 || number > MaxSimultaneous) return std::nullopt;
    return number;
}

int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

double FormatCoreDemand(const TFormat& AFormat, int ACores) {
    const int cores = std::max(1, ACores);
    const double most = std::max(1.0, TaskCoreShare * cores);
    // A sound task leaves part of its core idle as well: measured on two cores, two AAC tasks at
    // once kept 1.64 cores busy and three 1.85, a batch of 24 files taking 0.82 of the time.
    if (NumberOf(AFormat.IsAudioFormat) == 1) return ACores > 1 ? TaskCoreShare : 1;
    if (const std::optional<int> threads = ThreadsOption(AFormat)) return std::clamp<double>(*threads, 1, most);
    const double pixels = static_cast<double>(NumberOf(AFormat.Width)) * NumberOf(AFormat.Height);
    for (const TThreadedEncoder& encoder : ThreadedEncoders)
        if (AFormat.VideoCodecName == encoder.Codec)
            return std::clamp<double>(std::lround(pixels / encoder.PixelsPerCore), 1, most);
    return 1;
}

std::int64_t AvailableMemory() {
    std::ifstream info("/proc/meminfo");
    std::string name;
    std::int64_t kilobytes = 0;
    std::string unit;
    while (info >> name >> kilobytes >> unit)
        if (name == "MemAvailable:") return kilobytes * 1024;
    return 0;
}

std::int64_t FormatMemoryDemand(const TFormat& AFormat) {
    if (NumberOf(AFormat.IsAudioFormat) == 1) return static_cast<std::int64_t>(OtherEncoderMemory.BaseMB * 1024 * 1024);
    const double megapixels = static_cast<double>(NumberOf(AFormat.Width)) * NumberOf(AFormat.Height) / 1e6;
    TEncoderMemory memory = OtherEncoderMemory;
    for (const TEncoderMemory& encoder : EncoderMemory)
        if (AFormat.VideoCodecName == encoder.Codec) memory = encoder;
    return static_cast<std::int64_t>((memory.BaseMB + memory.MBPerMegapixel * megapixels) * 1024 * 1024);
}

int AutoSimultaneousTasks(const std::vector<const TFormat*>& AFormats, int ACores, std::int64_t AMemory) {
    const int cores = std::max(1, ACores);
    if (AFormats.empty()) return 1;
    double demand = 0;
    double memory = 0;
    for (const TFormat* format : AFormats) {
        demand += format ? FormatCoreDemand(*format, cores) : 1;
        memory += static_cast<double>(format ? FormatMemoryDemand(*format) : FormatMemoryDemand(TFormat{}));
    }
    const double mean = demand / static_cast<double>(AFormats.size());
    // Rounded up: a machine a task leaves partly idle takes one more.
    int tasks = static_cast<int>(std::ceil(cores / mean - 1e-9));
    // Never more instances than the memory holds (rounded down; one always runs).
    if (AMemory > 0) {
        const double meanMemory = memory / static_cast<double>(AFormats.size());
        tasks = std::min(tasks, static_cast<int>(std::floor(MemoryShare * static_cast<double>(AMemory) / meanMemory)));
    }
    const int most = std::min(MaxSimultaneous, static_cast<int>(AFormats.size()));
    return std::clamp(tasks, 1, std::max(1, most));
}

int SimultaneousTasks(int ASetting, const TJobList& AJobs, const TCatalogue& ACatalogue, bool AMerge, int ACores,
                      const std::vector<int>& ATasksPerJob, std::int64_t AMemory) {
    if (AMerge && AJobs.size() >= 2) return 1;
    // A job fitted into a size is two tasks in a row, the second reading what the first wrote.
    if (std::any_of(AJobs.begin(), AJobs.end(), [](const TVideoFile& AJob) { return AJob.TargetSize > 0; })) return 1;
    // A job in chunks is as many tasks as it has chunks to convert.
    std::vector<const TFormat*> formats;
    formats.reserve(AJobs.size());
    for (std::size_t i = 0; i < AJobs.size(); ++i) {
        const int tasks = i < ATasksPerJob.size() ? std::max(1, ATasksPerJob[i]) : 1;
        formats.insert(formats.end(), static_cast<std::size_t>(tasks), JobFormat(AJobs[i], ACatalogue));
    }
    const int setting = ValidSimultaneous(ASetting);
    if (setting != AutoSimultaneous) return std::clamp(setting, 1, std::max<int>(1, static_cast<int>(formats.size())));
    return AutoSimultaneousTasks(formats, ACores, AMemory);
}

}  // namespace vidorra
