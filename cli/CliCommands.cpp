/*
 * Serves the list, info and detect-bars commands and turns convert's arguments into a conversion
 * plan. LoadCatalogue fills the catalogue that ChooseFormat and PlanConversion read.
 * PlanConversion picks the profile and format, refuses options a keep-as-is format cannot honour,
 * expands folder arguments, and probes each media file into a job. Each job then gets its settings
 * through ApplyFileSettings: trim, picture, title, size, loudness, creation time, tracks and
 * delays. A job whose settings fail is removed and counted in LeftOut, and pieces converted
 * elsewhere are taken into the kept jobs' work folders. Bad profile or format names raise
 * EUsageError; other problems are reported through TUserMessages and end in false or nullopt.
 */
#include "CliCommands.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

#include "ActionHistory.h"
#include "BarDetection.h"
#include "Catalogue.h"
#include "CliConsole.h"
#include "FFDecode.h"
#include "FolderScan.h"
#include "JobProbe.h"
#include "KeepAsIs.h"
#include "PieceImport.h"
#include "Settings.h"
#include "SubtitleFiles.h"
#include "TrackChoice.h"
#include "UserMessages.h"
#include "WorkFolder.h"

namespace vidorra::cli {

namespace {

// At most nine digits keep std::stoi within int (999999999 fits), and an empty name is not a
// number, so it is looked up as a title instead.
bool AllDigits(const std::string& AText) {
    return !AText.empty() && AText.size() <= 9 && AText.find_first_not_of("0123456789") == std::string::npos;
}

// The index that AName gives among ACount entries titled by ATitleOf: a number, or the first
// entry whose title is exactly AName; -1 when there is none.
template <typename TTitleOf>
int IndexOrTitle(const std::string& AName, std::size_t ACount, TTitleOf ATitleOf) {
    // A name made only of digits is always read as an index and never matched against titles; with
    // three entries "3" gives -1.
    if (AllDigits(AName)) {
        const int index = std::stoi(AName);
        // The digits-only text cannot be negative, so the cast to size_t cannot wrap.
        return static_cast<std::size_t>(index) < ACount ? index : -1;
    }
    for (std::size_t i = 0; i < ACount; ++i)
        if (ATitleOf(i) == AName) return static_cast<int>(i);
    return -1;
}

// False both for a missing path and for a path that is a plain file.
bool FolderExists(const std::string& APath) { return QFileInfo(QString::fromStdString(APath)).isDir(); }

// Leaves the job untouched unless --start or --end is given. For a 60 s file with --start 10 and
// --end 90 (seconds), end is clipped to 60 s and TrimmedLength becomes 50 s.
bool ApplyTrim(const TConvertArguments& AArguments, TVideoFile& AJob, TUserMessages& AMessages) {
    if (!AArguments.Start && !AArguments.End) return true;
    // Read before TimeEnd is overwritten below.
    const std::int64_t duration = AJob.TimeEnd;  // the probed length, -1 when undetermined
    const std::int64_t start = AArguments.Start.value_or(0);
    std::int64_t end = AArguments.End.value_or(duration);
    // Only a known positive length is checked against; otherwise start and end are taken as given.
    if (duration > 0) {
        if (start >= duration) {
            AMessages.ShowError("--start " + LengthText(start) + " lies beyond the end of " + AJob.SourceTitleExt +
                                " (" + LengthText(duration) + ")");
            return false;
        }
        end = std::min(end, duration);
    }
    AJob.TimeStart = start;
    AJob.TimeEnd = end;
    AJob.TrimmedLength = end - start;
    return true;
}

// --crop auto: the bars found in the job's source, told with how many pictures agreed.
bool ApplyFoundBars(TVideoFile& AJob, TUserMessages& AMessages) {
    // The margins are found in the source file itself and copied onto the job's crop.
    const TBarDetection found = DetectBars(AJob.Source);
    if (!found.Found) {
        AMessages.ShowError("--crop auto: " + found.Error);
        return false;
    }
    // Margins measured on a picture of another size than the probed one would cut the wrong
    // amounts, so the job is refused.
    if (found.Width != AJob.SourceWidth || found.Height != AJob.SourceHeight) {
        AMessages.ShowError("--crop auto: the bars of " + AJob.SourceTitleExt + " were looked for in a picture of another size");
        return false;
    }
    AJob.CropLeft = found.Margins.Left;
    AJob.CropTop = found.Margins.Top;
    AJob.CropRight = found.Margins.Right;
    AJob.CropBottom = found.Margins.Bottom;
    const std::string text = "--crop auto: " + MarginsText(found.Margins) + " for " + AJob.SourceTitleExt + " (" +
                             AgreementText(found) + ")";
    // A detection with Changes set is shown as a warning rather than as information.
    if (found.Changes) AMessages.ShowWarning(text);
    else AMessages.ShowInformation(text);
    return true;
}

// Returns true with nothing changed when no picture option was given. Audio-only sources refuse
// any picture option.
bool ApplyPicture(const TConvertArguments& AArguments, TVideoFile& AJob, TUserMessages& AMessages) {
    if (!AArguments.EditsPicture()) return true;
    if (AJob.isSourceAudioFormat) {
        AMessages.ShowError(AJob.SourceTitleExt + " has no picture to crop or adjust");
        return false;
    }
    if (AArguments.AutoCrop && !ApplyFoundBars(AJob, AMessages)) return false;
    // Written after the automatic margins, so if both were set the explicit ones would replace the
    // found ones.
    if (AArguments.Crop) {
        const TCrop& crop = *AArguments.Crop;
        // The crop must leave at least one pixel each way: 1920 wide with Left 1000 and Right 920
        // leaves 0 and is refused.
        if (AJob.SourceWidth - crop.Left - crop.Right <= 0 || AJob.SourceHeight - crop.Top - crop.Bottom <= 0) {
            AMessages.ShowError("--crop leaves nothing of the " + std::to_string(AJob.SourceWidth) + "x" +
                                std::to_string(AJob.SourceHeight) + " picture of " + AJob.SourceTitleExt);
            return false;
        }
        AJob.CropLeft = crop.Left;
        AJob.CropTop = crop.Top;
        AJob.CropRight = crop.Right;
        AJob.CropBottom = crop.Bottom;
    }
    // Options not given keep the job's own values.
    AJob.AspectRatio = AArguments.Aspect.value_or(AJob.AspectRatio);
    AJob.Brightness = AArguments.Brightness.value_or(AJob.Brightness);
    AJob.Contrast = AArguments.Contrast.value_or(AJob.Contrast);
    AJob.Saturation = AArguments.Saturation.value_or(AJob.Saturation);
    return true;
}

// The delays of tracks the job has: a track it does not have is an error.
bool ApplyDelays(const TTrackDelays& ADelays, const std::vector<TSourceTrack>& ATracks, AVMediaType AType,
                 const TVideoFile& AJob, TTrackDelays& AOut, TUserMessages& AMessages) {
    // Track numbers count from 1 among tracks of AType only, so a number above this count names a
    // track the job lacks.
    const auto count = std::count_if(ATracks.begin(), ATracks.end(), [AType](const TSourceTrack& ATrack) { return ATrack.Type == AType; });
    const std::string kind = AType == AVMEDIA_TYPE_AUDIO ? "audio" : "subtitle";
    for (const auto& [track, delay] : ADelays) {
        // With two audio tracks, --audio-delay 3:200 fails here with "has 2 audio tracks".
        if (track > count) {
            AMessages.ShowError("--" + kind + "-delay " + std::to_string(track) + ":" + std::to_string(delay) + ": " +
                                AJob.SourceTitleExt + " has " + (count ? std::to_string(count) : "no") + " " + kind +
                                " track" + (count == 1 ? "" : "s"));
            return false;
        }
        // A track already in AOut takes the new delay; delays written before a failure stay, but
        // the failing job is dropped by its caller.
        AOut[track] = delay;
    }
    return true;
}

// --subtitle-file: each file the job takes besides those picked up; one that cannot be read is
// named and left out (the job converts without it).
void AddNamedSubtitleFiles(const TConvertArguments& AArguments, TVideoFile& AJob, TCustomDecoder& ADecoder,
                           TActionHistory& AHistory, TUserMessages& AMessages) {
    // A file that cannot be added is only warned about and logged; the job keeps going without it.
    for (const TNamedSubtitleFile& named : AArguments.SubtitleFiles) {
        std::string error;
        if (AddSubtitleFile(AJob, named.Path, named.Language, ADecoder, error)) {
            AHistory.AddHistoryLine("Subtitle file added: " + named.Path);
            continue;
        }
        const std::string problem = SubtitleFileProblem(named.Path, error);
        AHistory.AddHistoryLine(problem);
        AMessages.ShowWarning(problem);
    }
}

// --audio, --subtitles, --burn-subtitles and the delays against the job's own tracks (its
// subtitle files' included).
bool ApplyTracks(const TConvertArguments& AArguments, TVideoFile& AJob, TCustomDecoder& ADecoder, TUserMessages& AMessages) {
    // Skips probing the tracks entirely when no track option is given.
    if (!AArguments.ChoosesTracks()) return true;
    std::string error;
    // The list includes the job's subtitle files after its own tracks, so the numbers match those
    // info prints.
    const std::optional<std::vector<TSourceTrack>> tracks = ProbeJobTracks(AJob, ADecoder, error);
    if (!tracks) {
        AMessages.ShowError("the tracks of " + AJob.SourceTitleExt + " cannot be read: " + error);
        return false;
    }
    // Pairs each request with its media type so one loop serves both --audio and --subtitles.
    const std::pair<const std::optional<TTrackRequest>*, AVMediaType> kinds[] = {
        {&AArguments.Audio, AVMEDIA_TYPE_AUDIO}, {&AArguments.Subtitles, AVMEDIA_TYPE_SUBTITLE}};
    for (const auto& [request, type] : kinds) {
        if (!*request) continue;
        std::string note;
        const TTrackSet set = ResolveTrackRequest(**request, *tracks, type, note);
        (type == AVMEDIA_TYPE_AUDIO ? AJob.Tracks.Audio : AJob.Tracks.Subtitles) = set;
        // A note from resolving the request is shown as a warning; the resolved set is still used.
        if (!note.empty()) AMessages.ShowWarning(AJob.SourceTitleExt + ": " + note);
    }
    if (AArguments.BurnSubtitle) {
        const auto count = std::count_if(tracks->begin(), tracks->end(),
                                         [](const TSourceTrack& ATrack) { return ATrack.Type == AVMEDIA_TYPE_SUBTITLE; });
        // The track number is checked against the subtitle count before the audio-only check, so a
        // bad number is named first.
        if (*AArguments.BurnSubtitle > count) {
            AMessages.ShowError("--burn-subtitles " + std::to_string(*AArguments.BurnSubtitle) + ": " + AJob.SourceTitleExt +
                                " has " + (count ? std::to_string(count) : "no") + " subtitle track" +
                                (count == 1 ? "" : "s"));
            return false;
        }
        if (AJob.isSourceAudioFormat) {
            AMessages.ShowError("--burn-subtitles: " + AJob.SourceTitleExt + " has no picture to draw subtitles into");
            return false;
        }
        AJob.Tracks.BurnSubtitle = *AArguments.BurnSubtitle;
    }
    // The && stops at the first failure, so subtitle delays are not checked when an audio delay
    // fails.
    return ApplyDelays(AArguments.AudioDelays, *tracks, AVMEDIA_TYPE_AUDIO, AJob, AJob.Tracks.AudioDelays, AMessages) &&
           ApplyDelays(AArguments.SubtitleDelays, *tracks, AVMEDIA_TYPE_SUBTITLE, AJob, AJob.Tracks.SubtitleDelays, AMessages);
}

}  // namespace

// Profiles and formats are read before the stored settings are loaded, and DistributeFormats runs
// last, after both.
void LoadCatalogue(TCatalogue& ACatalogue, TUserFolders& AFolders, QSettings& AStore) {
    ACatalogue.ReadProfiles();
    ACatalogue.ReadFormats();
    LoadSettings(AFolders, ACatalogue, AStore, DocumentsFolder());
    ACatalogue.DistributeFormats();
}

// Prints profile.format indexes as ChooseFormat accepts them; the skipped all-profiles entry still
// takes its index, so the printed numbers stay the catalogue's own.
void PrintCatalogue(const TCatalogue& ACatalogue, std::ostream& AOut) {
    for (std::size_t p = 0; p < ACatalogue.ProfileList.size(); ++p) {
        const TProfile& profile = ACatalogue.ProfileList[p];
        if (profile.ID == AllProfilesID) continue;
        for (std::size_t f = 0; f < profile.Formats.size(); ++f) {
            const TFormat& format = profile.Formats[f];
            AOut << p << "." << f << "\t" << profile.Title << "\t" << format.Title << "\t" << format.FormatExt << "\t"
                 << format.VideoCodecName << "\t" << format.AudioCodecName << "\n";
        }
    }
}

// A failed load, or an exception thrown while loading, ends the command with ExitFailed and the
// decoder's message.
int PrintFileInfo(const std::string& AFile, TCustomDecoder& ADecoder, std::ostream& AOut, std::ostream& AErr) {
    bool loaded = false;
    std::string error;
    try {
        loaded = ADecoder.LoadFile(AFile);
        error = ADecoder.LastErrMsg();
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!loaded) {
        AErr << "vidorra-cli: error: The information for this media is unavailable." << error << "\n";
        return ExitFailed;
    }
    const std::string text = ADecoder.FileInfoText();
    // Adds a final newline only when the info text lacks one, so "Tracks:" always starts its own
    // line.
    AOut << text << (text.empty() || text.back() != '\n' ? "\n" : "");
    // The numbers --audio, --subtitles, --burn-subtitles and the delays count: the subtitle files
    // beside the file follow its own tracks, as a conversion takes them.
    std::vector<TSourceTrack> tracks = SourceTracks(ADecoder.FileHandle());
    ADecoder.CloseFile();
    std::vector<TSubtitleFile> files;
    for (TSubtitleFile file : FindSubtitleFiles(AFile)) {
        // A subtitle file that cannot be probed is warned about and left out of the listing.
        if (ProbeSubtitleFile(file.Path, ADecoder, file, error)) files.push_back(std::move(file));
        else AErr << ConsoleLine("warning", SubtitleFileProblem(file.Path, error));
    }
    tracks = WithSubtitleFiles(std::move(tracks), files);
    AOut << "Tracks:" << (tracks.empty() ? " none\n" : "\n");
    for (const TSourceTrack& track : tracks) AOut << "  " << TrackDescription(track) << "\n";
    // ExitConverted serves as the success status here.
    return ExitConverted;
}

// Prints the margins and how many pictures agreed, the same texts --crop auto reports.
int PrintBars(const std::string& AFile, std::ostream& AOut, std::ostream& AErr) {
    const TBarDetection found = DetectBars(AFile);
    if (!found.Found) {
        AErr << ConsoleLine("error", found.Error);
        return ExitFailed;
    }
    AOut << MarginsText(found.Margins) << "\n" << AgreementText(found) << "\n";
    return ExitConverted;
}

// Picks the profile and format from names or indexes, or from the catalogue's current choice when
// none is given.
TFormatChoice ChooseFormat(const TCatalogue& ACatalogue, const std::optional<std::string>& AProfile,
                           const std::optional<std::string>& AFormat) {
    const auto& profiles = ACatalogue.ProfileList;
    TFormatChoice choice;
    if (AProfile) {
        choice.Profile = IndexOrTitle(*AProfile, profiles.size(), [&](std::size_t i) { return profiles[i].Title; });
        if (choice.Profile < 0) throw EUsageError("no profile \"" + *AProfile + "\" (see vidorra-cli list)");
    } else {
        // The current profile is the default only if it has a format 0; otherwise profile 0 is
        // taken.
        choice.Profile = ACatalogue.Format(ACatalogue.CurrentProfileIndex, 0) ? ACatalogue.CurrentProfileIndex : 0;
    }
    // Catches an empty profile list, which the default of 0 cannot detect by itself.
    if (static_cast<std::size_t>(choice.Profile) >= profiles.size())
        throw EUsageError("the catalogue has no profiles");
    const TProfile& profile = profiles[static_cast<std::size_t>(choice.Profile)];
    if (AFormat) {
        choice.Format = IndexOrTitle(*AFormat, profile.Formats.size(), [&](std::size_t i) { return profile.Formats[i].Title; });
        if (choice.Format < 0)
            throw EUsageError("no format \"" + *AFormat + "\" in the profile \"" + profile.Title + "\" (see vidorra-cli list)");
    } else {
        // The current format is the default only within the current profile; with current profile
        // 2 and --profile 1, format 0 is chosen.
        const bool recentProfile = choice.Profile == ACatalogue.CurrentProfileIndex;
        choice.Format = recentProfile && ACatalogue.Format(choice.Profile, ACatalogue.CurrentFormatIndex)
                            ? ACatalogue.CurrentFormatIndex
                            : 0;
    }
    // A profile without formats fails here, whether the profile was named or defaulted.
    if (!ACatalogue.Format(choice.Profile, choice.Format))
        throw EUsageError("the profile \"" + profile.Title + "\" has no formats");
    return choice;
}

// The size is estimated only after trim, picture and track choices are applied, so it reflects
// them.
bool ApplyFileSettings(const TConvertArguments& AArguments, TVideoFile& AJob, const TCatalogue& ACatalogue,
                       TCustomDecoder& ADecoder, TUserMessages& AMessages) {
    if (!ApplyRunSettings(AArguments, AJob, AMessages) || !ApplyTracks(AArguments, AJob, ADecoder, AMessages)) return false;
    EstimateSize(AJob, ACatalogue);
    return true;
}

// Trim comes first so a failed trim stops the job before any bar detection runs.
bool ApplyRunSettings(const TConvertArguments& AArguments, TVideoFile& AJob, TUserMessages& AMessages) {
    if (!ApplyTrim(AArguments, AJob, AMessages) || !ApplyPicture(AArguments, AJob, AMessages)) return false;
    if (AArguments.Title) AJob.DestinationTitle = *AArguments.Title;
    if (AArguments.TargetSize) AJob.TargetSize = *AArguments.TargetSize;
    if (AArguments.Loudness) AJob.Loudness = *AArguments.Loudness;
    if (AArguments.CreationTime) AJob.KeptCreationTime = *AArguments.CreationTime;
    return true;
}

// The other run wrote under the same output file name, so each folder in AFolders is searched for
// that name's work folder. A missing one is skipped, and a job without a format is passed over.
bool ImportPiecesFrom(const std::vector<std::string>& AFolders, const TConvertPlan& APlan, const TCatalogue& ACatalogue,
                      TActionHistory& AHistory, TUserMessages& AMessages) {
    for (const TVideoFile& job : APlan.Jobs) {
        const TFormat* format = JobFormat(job, ACatalogue);
        if (!format) continue;
        const std::string output = OutputFileName(APlan.Choices.OutputFolder, job.DestinationTitle, *format);
        const std::string name = FileNameOf(output);
        for (const std::string& folder : AFolders) {
            const std::string from = WorkFolderFor(folder + "/" + name);
            if (!FolderExists(from)) continue;
            std::string error;
            // The source's identity is passed so the pieces can be matched to the same source; any
            // failure abandons the whole plan.
            if (!ImportPieces(from, WorkFolderFor(output), IdentifySource(job.Source), error)) {
                AMessages.ShowError("cannot take in the pieces of \"" + job.SourceTitleExt + "\": " + error);
                return false;
            }
            AHistory.AddHistoryLine("Took in the pieces of \"" + job.SourceTitleExt + "\" converted in " + folder);
        }
    }
    return true;
}

// Only formats that keep the streams as they are refuse these options; the first option asked
// raises EUsageError.
void RefuseEncodingOptions(const TConvertArguments& AArguments, const TFormat& AFormat) {
    if (!KeepsAsIs(AFormat)) return;
    struct TAsked {
        bool Asked;
        const char* Option;
        TEncodingEdit Edit;
    };
    const TAsked asked[] = {
        {AArguments.Crop || AArguments.AutoCrop, "--crop", TEncodingEdit::eeCrop},
        {AArguments.Aspect.has_value(), "--aspect", TEncodingEdit::eeCrop},
        {AArguments.Brightness.has_value(), "--brightness", TEncodingEdit::eeAdjust},
        {AArguments.Contrast.has_value(), "--contrast", TEncodingEdit::eeAdjust},
        {AArguments.Saturation.has_value(), "--saturation", TEncodingEdit::eeAdjust},
        {AArguments.TargetSize.has_value(), "--target-size", TEncodingEdit::eeFitSize},
        {AArguments.Loudness.has_value(), "--loudness", TEncodingEdit::eeLoudness},
        {AArguments.BurnSubtitle.has_value(), "--burn-subtitles", TEncodingEdit::eeBurnSubtitle},
    };
    for (const TAsked& option : asked)
        if (option.Asked) throw EUsageError(std::string(option.Option) + ": " + EncodingNeededText(AFormat, option.Edit));
}

std::optional<TConvertPlan> PlanConversion(const TConvertArguments& AArguments, TCatalogue& ACatalogue,
                                           const std::string& ADefaultOutputFolder, TCustomDecoder& ADecoder,
                                           TActionHistory& AHistory, TUserMessages& AMessages) {
    const TFormatChoice choice = ChooseFormat(ACatalogue, AArguments.Profile, AArguments.Format);
    // The jobs made below take these current indexes as their profile and format.
    ACatalogue.CurrentProfileIndex = choice.Profile;
    ACatalogue.CurrentFormatIndex = choice.Format;
    RefuseEncodingOptions(AArguments, *ACatalogue.Format(choice.Profile, choice.Format));

    TConvertPlan plan;
    plan.Choices.Merge = AArguments.Merge;
    plan.Choices.CurrentJob = 0;
    plan.Choices.OutputFolder = AArguments.OutputFolder.value_or(ADefaultOutputFolder);
    plan.Choices.Simultaneous = AArguments.Jobs;
    // Unset, the tree is not kept and dates are kept.
    plan.Choices.KeepTree = AArguments.KeepTree.value_or(false);
    plan.Choices.KeepDates = AArguments.KeepDates.value_or(true);
    plan.Choices.Chunks = !AArguments.NoChunks;
    plan.Choices.Restart = AArguments.Restart;
    plan.Choices.ChunkLength = AArguments.ChunkLength;
    plan.Choices.OnlyChunks = AArguments.OnlyChunks;
    // A folder named on the command line must exist; only the default one falls back to the
    // temporary folder as in the main window.
    if (AArguments.OutputFolder && !FolderExists(*AArguments.OutputFolder)) {
        AMessages.ShowError("the output folder " + *AArguments.OutputFolder + " does not exist");
        return std::nullopt;
    }

    // Applies the settings to the job just pushed; if they fail, the job is removed again and
    // counted as left out.
    auto useJob = [&] {
        if (ApplyFileSettings(AArguments, plan.Jobs.back(), ACatalogue, ADecoder, AMessages)) return true;
        plan.Jobs.pop_back();
        ++plan.LeftOut;
        return false;
    };
    for (const std::string& file : AArguments.Files) {
        if (FolderExists(file)) {
            // The folder's files that the probe refuses are no failure: a folder holds other files.
            const TFolderScan scan = ScanFolder(file, AArguments.Recursive);
            std::vector<TSkippedEntry> skipped = scan.Skipped;
            int added = 0;
            for (const TFoundFile& found : scan.Files) {
                TVideoFile job;
                std::string error;
                if (!ProbeSourceJob(found.Path, ADecoder, job, error)) {
                    // Files the probe refuses are noted as skipped, named by their path within the
                    // scanned tree.
                    skipped.push_back({TSkipReason::srNotMedia, (found.Tree.empty() ? "" : found.Tree + "/") +
                                                                     FileNameOf(found.Path)});
                    continue;
                }
                AHistory.AddHistoryLine("File added: " + found.Path);
                // Subtitle files are picked up before the settings, so track numbers already count
                // them.
                if (!AArguments.NoSubtitleFiles) PickUpSubtitleFiles(job, ADecoder, AHistory, AMessages);
                job.TreeFolder = found.Tree;
                job.ProfileInd = ACatalogue.CurrentProfileIndex;
                job.FormatInd = ACatalogue.CurrentFormatIndex;
                plan.Jobs.push_back(std::move(job));
                if (useJob()) ++added;
            }
            // Checked after the loop, so files already found in an unreadable root stay planned
            // while the folder still counts as left out.
            if (!scan.RootReadable) {
                AMessages.ShowError("the folder " + file + " cannot be read");
                ++plan.LeftOut;
                continue;
            }
            const std::string line = FolderAddedLine(file, added, skipped);
            AHistory.AddHistoryLine(line);
            AMessages.ShowInformation(line);
            continue;
        }
        // A single file that cannot be added counts as left out, unlike files inside a folder.
        if (!AddMediaFile(file, ADecoder, ACatalogue, plan.Jobs, AHistory, AMessages, !AArguments.NoSubtitleFiles)) {
            ++plan.LeftOut;
            continue;
        }
        // Named subtitle files go only to files given directly, not to those found in folders.
        AddNamedSubtitleFiles(AArguments, plan.Jobs.back(), ADecoder, AHistory, AMessages);
        useJob();
    }
    // A merge needs every file, so any left-out file cancels the plan, as does having no job at
    // all.
    if (plan.Jobs.empty() || (plan.LeftOut > 0 && AArguments.Merge)) return std::nullopt;
    // Pieces from other machines are taken in last, once every job's output name is final.
    if (!ImportPiecesFrom(AArguments.PiecesFrom, plan, ACatalogue, AHistory, AMessages)) return std::nullopt;
    return plan;
}

}  // namespace vidorra::cli
