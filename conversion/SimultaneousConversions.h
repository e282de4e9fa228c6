// How many conversions of a run go at once. The setting "Simultaneous conversions" is Auto or a
// fixed number from 1 to 16; the window's Tools menu and `vidorra-cli convert --jobs` offer it,
// and both resolve it here, so they start the same number of tasks for the same jobs.
//
// Auto gives every task the cores its encoder can keep busy and runs as many tasks as the cores
// then hold: an encoder that threads poorly (VP8, Theora, MPEG-4, H.263, FLV) gets one core per
// task, an audio-only format four fifths of one (a second task fills what it leaves idle); x264 and x265 use about one core for each 640x360 of picture, VP9
// with row threading one for each 1280x720, but no task keeps more than four fifths of the
// machine busy (its reading, decoding and writing are one thread), so a machine a task leaves
// partly idle takes one more task.
// A merge is one task whatever the setting, and a run with a job fitted into a size converts one
// task at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VideoFile.h"

namespace vidorra {

class TCatalogue;
struct TFormat;

inline constexpr int AutoSimultaneous = 0;  // the setting's value for Auto (its default)
inline constexpr int MaxSimultaneous = 16;

// A stored or typed setting within its range: Auto or 1..16; anything else is Auto.
int ValidSimultaneous(int ASetting);
// The menu's caption of a setting: "Auto", "1", ..., "16".
std::string SimultaneousCaption(int ASetting);
// The menu's choices in order: Auto, then 1 to 16.
std::vector<int> SimultaneousChoices();
// "auto" (any case) or a whole number from 1 to 16; nothing otherwise.
std::optional<int> ParseSimultaneous(const std::string& AText);

// The cores this process may run on (its affinity), at least 1.
int AvailableCores();

// How many of ACores one task converting into AFormat keeps busy: four fifths of one for an
// audio-only format, else from 1 to four fifths of them (1 on one core).
double FormatCoreDemand(const TFormat& AFormat, int ACores);

// The memory available to new work (/proc/meminfo's MemAvailable), in bytes; 0 when unknown.
std::int64_t AvailableMemory();

// The memory one task converting into AFormat takes, in bytes: its encoder's measured need at
// the format's picture size.
std::int64_t FormatMemoryDemand(const TFormat& AFormat);

// Auto: how many tasks to run at once for jobs into AFormats (one entry per task) on ACores
// cores: the cores divided by the tasks' mean demand, rounded up, at least 1, at most the tasks
// and 16, and never more than three quarters of AMemory (bytes; 0: not known) holds at the
// tasks' mean memory demand. Formats that are missing (null) count as one core.
int AutoSimultaneousTasks(const std::vector<const TFormat*>& AFormats, int ACores, std::int64_t AMemory = 0);

// The number of tasks a run starts at once: 1 for a merge of several jobs or when a job is
// fitted into a size (its passes run in order); else the fixed setting or Auto, both over the
// run's tasks: one per job, or ATasksPerJob[j] for a job in chunks (its chunks to convert), so
// that the chunks of one long job go at once as separate jobs would. AMemory: as above.
int SimultaneousTasks(int ASetting, const TJobList& AJobs, const TCatalogue& ACatalogue, bool AMerge, int ACores,
                      const std::vector<int>& ATasksPerJob = {}, std::int64_t AMemory = 0);

}  // namespace vidorra
