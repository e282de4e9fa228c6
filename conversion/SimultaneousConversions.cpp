#include "SimultaneousConversions.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cmath>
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

int AutoSimultaneousTasks(const std::vector<const TFormat*>& AFormats, int ACores) {
    const int cores = std::max(1, ACores);
    if (AFormats.empty()) return 1;
    double demand = 0;
    for (const TFormat* format : AFormats) demand += format ? FormatCoreDemand(*format, cores) : 1;
    const double mean = demand / static_cast<double>(AFormats.size());
    // Rounded up: a machine a task leaves partly idle takes one more.
    const int tasks = static_cast<int>(std::ceil(cores / mean - 1e-9));
    const int most = std::min(MaxSimultaneous, static_cast<int>(AFormats.size()));
    return std::clamp(tasks, 1, std::max(1, most));
}

int SimultaneousTasks(int ASetting, const TJobList& AJobs, const TCatalogue& ACatalogue, bool AMerge, int ACores) {
    if (AMerge && AJobs.size() >= 2) return 1;
    // A job fitted into a size is two tasks in a row, the second reading what the first wrote.
    if (std::any_of(AJobs.begin(), AJobs.end(), [](const TVideoFile& AJob) { return AJob.TargetSize > 0; })) return 1;
    const int setting = ValidSimultaneous(ASetting);
    if (setting != AutoSimultaneous) return std::clamp(setting, 1, std::max<int>(1, static_cast<int>(AJobs.size())));
    std::vector<const TFormat*> formats;
    formats.reserve(AJobs.size());
    for (const TVideoFile& job : AJobs) formats.push_back(JobFormat(job, ACatalogue));
    return AutoSimultaneousTasks(formats, ACores);
}

}  // namespace vidorra
