/*
 * Turns the saved job list into indented JSON and back, guards its file with a lock, and decides
 * which jobs come back at start-up. JobListText and ParseJobList walk the same JobFields table, so
 * one table entry both writes and reads a TVideoFile member through the matching ToJson and
 * FromJson overloads. TJobListFile must Claim the lock before Read or WriteText do anything. A
 * Read that finds an unreadable file moves it aside, and if that fails it turns writing off for
 * that object. ResolveFormatNames has to run before JobsToRestore, which drops the names.
 */
#include "JobListStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace vidorra {

namespace {

// ---- one value of the record in the file and back ----------------------------------------------

QJsonValue ToJson(const std::string& AValue) { return QString::fromStdString(AValue); }
QJsonValue ToJson(bool AValue) { return AValue; }
QJsonValue ToJson(int AValue) { return AValue; }
QJsonValue ToJson(std::int64_t AValue) { return static_cast<qint64>(AValue); }
QJsonValue ToJson(double AValue) { return AValue; }
// The state goes into the file by its name, not its enum number; the TJobState reader below
// matches the same names back.
QJsonValue ToJson(TJobState AValue) { return QString::fromLatin1(JobStateName(AValue)); }
QJsonValue ToJson(const TTrackSet& AValue) { return QString::fromStdString(TrackSetText(AValue)); }
QJsonValue ToJson(const TTrackChoice& AValue) {
    // Audio, Subtitles and BurnSubtitle are written every time; each delay text only when it has
    // delays, and the reader keeps the default for a missing one.
    QJsonObject choice{{"Audio", ToJson(AValue.Audio)},
                       {"Subtitles", ToJson(AValue.Subtitles)},
                       {"BurnSubtitle", AValue.BurnSubtitle}};
    if (!AValue.AudioDelays.empty()) choice.insert(QLatin1String("AudioDelays"), QString::fromStdString(TrackDelaysText(AValue.AudioDelays)));
    if (!AValue.SubtitleDelays.empty())
        choice.insert(QLatin1String("SubtitleDelays"), QString::fromStdString(TrackDelaysText(AValue.SubtitleDelays)));
    return choice;
}
QJsonValue ToJson(const std::vector<TSubtitleFile>& AValue) {
    QJsonArray files;
    for (const TSubtitleFile& file : AValue)
        files.append(QJsonObject{{"Path", QString::fromStdString(file.Path)},
                                 {"Language", QString::fromStdString(file.Language)},
                                 {"CharacterSet", QString::fromStdString(file.CharacterSet)},
                                 {"Codec", QString::fromStdString(file.Codec)}});
    return files;
}

QJsonValue ToJson(const TFormatName& AValue) {
    QJsonObject name{{"Profile", QString::fromStdString(AValue.Profile)},
                     {"Category", QString::fromStdString(AValue.Category)},
                     {"Title", QString::fromStdString(AValue.Title)}};
    // Edited is left out when empty. As members of a QJsonObject its entries are kept sorted by
    // key, and a repeated key keeps only the last value inserted.
    if (!AValue.Edited.empty()) {
        QJsonObject edited;
        for (const auto& [key, value] : AValue.Edited) edited.insert(QString::fromStdString(key), QString::fromStdString(value));
        name.insert(QLatin1String("Edited"), edited);
    }
    return name;
}

// A whole number: two different fallbacks give the same answer only when the value is one.
std::optional<qint64> WholeNumber(const QJsonValue& AValue) {
    if (!AValue.isDouble()) return std::nullopt;
    // toInteger gives back its fallback when the double has a fraction or lies outside qint64, so
    // 3.0 yields 3 with both fallbacks and is accepted, while 2.5 yields 0 and then 1 and is
    // refused.
    const qint64 a = AValue.toInteger(0);
    return a == AValue.toInteger(1) ? std::optional<qint64>(a) : std::nullopt;
}

bool FromJson(const QJsonValue& AValue, std::string& AOut) {
    if (!AValue.isString()) return false;
    AOut = AValue.toString().toStdString();
    return true;
}
bool FromJson(const QJsonValue& AValue, bool& AOut) {
    if (!AValue.isBool()) return false;
    AOut = AValue.toBool();
    return true;
}
bool FromJson(const QJsonValue& AValue, int& AOut) {
    const std::optional<qint64> n = WholeNumber(AValue);
    // A whole number outside int's range is refused rather than cut down, so 3000000000 fails
    // here.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return false;
    AOut = static_cast<int>(*n);
    return true;
}
bool FromJson(const QJsonValue& AValue, std::int64_t& AOut) {
    const std::optional<qint64> n = WholeNumber(AValue);
    if (!n) return false;
    AOut = *n;
    return true;
}
bool FromJson(const QJsonValue& AValue, double& AOut) {
    // Any JSON number is accepted here, whole or not.
    if (!AValue.isDouble()) return false;
    AOut = AValue.toDouble();
    return true;
}
bool FromJson(const QJsonValue& AValue, TJobState& AOut) {
    if (!AValue.isString()) return false;
    // Each state is tried by its written name; a name that matches none, or a number, fails the
    // read.
    for (TJobState state : {TJobState::jsWaiting, TJobState::jsConverting, TJobState::jsConverted, TJobState::jsFailed,
                            TJobState::jsStopped, TJobState::jsInterrupted})
        if (AValue.toString() == QLatin1String(JobStateName(state))) {
            AOut = state;
            return true;
        }
    return false;
}

bool FromJson(const QJsonValue& AValue, TTrackSet& AOut) {
    if (!AValue.isString()) return false;
    // ParseTrackSet reports bad text by throwing std::invalid_argument; turning that into false
    // lets ParseJobList report a wrong value instead of the exception leaving it.
    try {
        AOut = ParseTrackSet(AValue.toString().toStdString());
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}
bool FromJson(const QJsonValue& AValue, TTrackDelays& AOut) {
    if (!AValue.isString()) return false;
    try {
        AOut = ParseTrackDelays(AValue.toString().toStdString());
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}
// A part missing keeps its default.
bool FromJson(const QJsonValue& AValue, TTrackChoice& AOut) {
    if (!AValue.isObject()) return false;
    const QJsonObject choice = AValue.toObject();
    // Parts go into a fresh record that reaches AOut only when all of them succeed, so a failure
    // leaves AOut as it was.
    TTrackChoice read;
    const QJsonValue audio = choice.value(QLatin1String("Audio"));
    const QJsonValue subtitles = choice.value(QLatin1String("Subtitles"));
    const QJsonValue burn = choice.value(QLatin1String("BurnSubtitle"));
    const QJsonValue audioDelays = choice.value(QLatin1String("AudioDelays"));
    const QJsonValue subtitleDelays = choice.value(QLatin1String("SubtitleDelays"));
    // A key present with the wrong type fails the whole choice; the chain stops at the first
    // failure.
    if ((!audio.isUndefined() && !FromJson(audio, read.Audio)) ||
        (!subtitles.isUndefined() && !FromJson(subtitles, read.Subtitles)) ||
        (!burn.isUndefined() && !FromJson(burn, read.BurnSubtitle)) ||
        (!audioDelays.isUndefined() && !FromJson(audioDelays, read.AudioDelays)) ||
        (!subtitleDelays.isUndefined() && !FromJson(subtitleDelays, read.SubtitleDelays)))
        return false;
    AOut = std::move(read);
    return true;
}

// Every file needs its path; the other values may be missing.
bool FromJson(const QJsonValue& AValue, std::vector<TSubtitleFile>& AOut) {
    if (!AValue.isArray()) return false;
    // An empty array gives an empty list; the list reaches AOut only when every item reads.
    std::vector<TSubtitleFile> read;
    for (const QJsonValue& item : AValue.toArray()) {
        if (!item.isObject()) return false;
        const QJsonObject object = item.toObject();
        TSubtitleFile file;
        // A path that is missing, not text, or empty fails the whole list of files.
        if (!FromJson(object.value(QLatin1String("Path")), file.Path) || file.Path.empty()) return false;
        // The three optional texts are read by one loop over key and member pointer pairs.
        for (const auto& [key, value] : {std::pair{"Language", &file.Language}, std::pair{"CharacterSet", &file.CharacterSet},
                                         std::pair{"Codec", &file.Codec}}) {
            const QJsonValue part = object.value(QLatin1String(key));
            if (!part.isUndefined() && !FromJson(part, *value)) return false;
        }
        read.push_back(std::move(file));
    }
    AOut = std::move(read);
    return true;
}

// A title is needed; the edited values are texts, by name.
bool FromJson(const QJsonValue& AValue, TFormatName& AOut) {
    if (!AValue.isObject()) return false;
    const QJsonObject name = AValue.toObject();
    TFormatName read;
    // Profile and Category must be present as text but may be empty; Title must be non-empty text.
    if (!FromJson(name.value(QLatin1String("Profile")), read.Profile) ||
        !FromJson(name.value(QLatin1String("Category")), read.Category) ||
        !FromJson(name.value(QLatin1String("Title")), read.Title) || read.Title.empty())
        return false;
    const QJsonValue edited = name.value(QLatin1String("Edited"));
    if (!edited.isUndefined()) {
        if (!edited.isObject()) return false;
        const QJsonObject values = edited.toObject();
        // Every edited value must be text; entries come back in the JSON object's key order.
        for (auto it = values.begin(); it != values.end(); ++it) {
            std::string value;
            if (!FromJson(it.value(), value)) return false;
            read.Edited.emplace_back(it.key().toStdString(), std::move(value));
        }
    }
    AOut = std::move(read);
    return true;
}

// ---- the job record's fields ---------------------------------------------------------------------

struct TJobField {
    // Key is the member's name in the file; Write gives the member's JSON value and Read fills the
    // member, returning false on a wrong type.
    const char* Key;
    QJsonValue (*Write)(const TVideoFile&);
    bool (*Read)(const QJsonValue&, TVideoFile&);
};

// Member is a pointer to a TVideoFile member; both lambdas capture nothing, so they convert to
// plain function pointers, and each picks its ToJson or FromJson overload by the member's type.
template <auto Member>
constexpr TJobField Field(const char* AKey) {
    return {AKey, [](const TVideoFile& AJob) { return ToJson(AJob.*Member); },
            [](const QJsonValue& AValue, TVideoFile& AJob) { return FromJson(AValue, AJob.*Member); }};
}

// Every value of the record, under its own name. A key missing from a file keeps the record's
// default; "Source" must be there.
const TJobField JobFields[] = {
    Field<&TVideoFile::Source>("Source"),
    Field<&TVideoFile::isSourceAudioFormat>("isSourceAudioFormat"),
    Field<&TVideoFile::SourceTitleExt>("SourceTitleExt"),
    Field<&TVideoFile::TrimmedLength>("TrimmedLength"),
    Field<&TVideoFile::EstimatedSize>("EstimatedSize"),
    Field<&TVideoFile::DestinationTitle>("DestinationTitle"),
    Field<&TVideoFile::Status>("Status"),
    Field<&TVideoFile::TimeStart>("TimeStart"),
    Field<&TVideoFile::TimeEnd>("TimeEnd"),
    Field<&TVideoFile::SourceWidth>("SourceWidth"),
    Field<&TVideoFile::SourceHeight>("SourceHeight"),
    Field<&TVideoFile::CropLeft>("CropLeft"),
    Field<&TVideoFile::CropTop>("CropTop"),
    Field<&TVideoFile::CropRight>("CropRight"),
    Field<&TVideoFile::CropBottom>("CropBottom"),
    Field<&TVideoFile::AspectRatio>("AspectRatio"),
    Field<&TVideoFile::Brightness>("Brightness"),
    Field<&TVideoFile::Saturation>("Saturation"),
    Field<&TVideoFile::Contrast>("Contrast"),
    Field<&TVideoFile::ProfileInd>("ProfileInd"),
    Field<&TVideoFile::FormatInd>("FormatInd"),
    Field<&TVideoFile::Tracks>("Tracks"),
    Field<&TVideoFile::SubtitleFiles>("SubtitleFiles"),
    Field<&TVideoFile::SourceHasAudio>("SourceHasAudio"),
    Field<&TVideoFile::TargetSize>("TargetSize"),
    Field<&TVideoFile::Loudness>("Loudness"),
    Field<&TVideoFile::State>("State"),
    Field<&TVideoFile::TreeFolder>("TreeFolder"),
    Field<&TVideoFile::SourceCreationTime>("SourceCreationTime"),
    Field<&TVideoFile::DonePercent>("DonePercent"),
    Field<&TVideoFile::FailReason>("FailReason"),
};

// A job's format by its name (FormatName.h), beside the positions of the field table.
constexpr const char* FormatNameKey = "FormatName";

// The list's own values.
constexpr const char* FormatKey = "Format";
constexpr const char* VersionKey = "Version";
constexpr const char* JobsKey = "Jobs";
constexpr const char* OutputFolderKey = "OutputFolder";
constexpr const char* MergeKey = "Merge";
constexpr const char* ApplyToAllKey = "ApplyToAll";
constexpr const char* CurrentRowKey = "CurrentRow";
constexpr const char* ClosedNormallyKey = "ClosedNormally";

// A damaged reading carries only the problem text; its list stays empty and its version 0.
TJobListReading Damaged(std::string AProblem) {
    TJobListReading reading;
    reading.Result = TJobListRead::lrDamaged;
    reading.Problem = std::move(AProblem);
    return reading;
}

// Reads AObject[AKey] into AOut when it is there; false when it is there with the wrong type.
template <class T>
bool ReadOptional(const QJsonObject& AObject, const char* AKey, T& AOut) {
    const QJsonValue value = AObject.value(QLatin1String(AKey));
    return value.isUndefined() || FromJson(value, AOut);
}

std::string WrongValue(const char* AKey) { return std::string("the value of \"") + AKey + "\" has the wrong type"; }

}  // namespace

// An enum value not listed falls to the default and is written as waiting. These names must match
// what FromJson compares the file's text with.
const char* JobStateName(TJobState AState) {
    switch (AState) {
        case TJobState::jsConverting: return "converting";
        case TJobState::jsConverted: return "converted";
        case TJobState::jsFailed: return "failed";
        case TJobState::jsStopped: return "stopped";
        case TJobState::jsInterrupted: return "interrupted";
        default: return "waiting";
    }
}

QByteArray JobListText(const TSavedJobList& AList) {
    QJsonArray jobs;
    // Index i pairs each job with its FormatNames entry, which may be missing because FormatNames
    // can be shorter than Jobs.
    for (std::size_t i = 0; i < AList.Jobs.size(); ++i) {
        const TVideoFile& job = AList.Jobs[i];
        QJsonObject fields;
        for (const TJobField& field : JobFields) fields.insert(QLatin1String(field.Key), field.Write(job));
        // A non-empty entry of FormatNames wins, else the job's MissingFormat; with neither, no
        // FormatName key is written and the reader later finds an empty name for that job.
        const TFormatName& name =
            i < AList.FormatNames.size() && !AList.FormatNames[i].Empty() ? AList.FormatNames[i] : job.MissingFormat;
        if (!name.Empty()) fields.insert(QLatin1String(FormatNameKey), ToJson(name));
        jobs.append(fields);
    }
    QJsonObject list;
    // Format lets ParseJobList tell a job list from other JSON; Version lets it tell a newer list
    // from a damaged one.
    list.insert(QLatin1String(FormatKey), QLatin1String(JobListFormatName));
    list.insert(QLatin1String(VersionKey), JobListVersion);
    list.insert(QLatin1String(ClosedNormallyKey), AList.ClosedNormally);
    list.insert(QLatin1String(OutputFolderKey), ToJson(AList.OutputFolder));
    list.insert(QLatin1String(MergeKey), AList.Merge);
    list.insert(QLatin1String(ApplyToAllKey), AList.ApplyToAll);
    list.insert(QLatin1String(CurrentRowKey), AList.CurrentRow);
    list.insert(QLatin1String(JobsKey), jobs);
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

TJobListReading ParseJobList(const QByteArray& AText) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(AText, &error);
    // The parser's byte offset goes into the problem text, for example "at byte 120".
    if (error.error != QJsonParseError::NoError)
        return Damaged("it is not readable JSON (" + error.errorString().toStdString() + " at byte " +
                       std::to_string(error.offset) + ")");
    // For a document that is an array, object() is empty, so the Format check below refuses it as
    // well.
    const QJsonObject list = document.object();
    if (!document.isObject() || list.value(QLatin1String(FormatKey)).toString() != QLatin1String(JobListFormatName))
        return Damaged("it is not a job list of Vidorra");
    int version = 0;
    // Version must be a whole number of at least 1; a missing one, 0, a negative, a fraction or a
    // string all count as damage.
    if (!FromJson(list.value(QLatin1String(VersionKey)), version) || version < 1)
        return Damaged("it carries no valid version");
    // A newer list is reported without reading any further, so its list stays empty; Read then
    // moves the file aside like a damaged one.
    if (version > JobListVersion) {
        TJobListReading reading;
        reading.Result = TJobListRead::lrNewer;
        reading.Version = version;
        return reading;
    }

    TJobListReading reading;
    reading.Result = TJobListRead::lrRead;
    TSavedJobList& saved = reading.List;
    // A missing flag keeps TSavedJobList's default: ClosedNormally false, Merge false, ApplyToAll
    // true.
    for (const auto& [key, out] : {std::pair{ClosedNormallyKey, &saved.ClosedNormally}, std::pair{MergeKey, &saved.Merge},
                                   std::pair{ApplyToAllKey, &saved.ApplyToAll}})
        if (!ReadOptional(list, key, *out)) return Damaged(WrongValue(key));
    if (!ReadOptional(list, OutputFolderKey, saved.OutputFolder)) return Damaged(WrongValue(OutputFolderKey));
    if (!ReadOptional(list, CurrentRowKey, saved.CurrentRow)) return Damaged(WrongValue(CurrentRowKey));
    const QJsonValue jobs = list.value(QLatin1String(JobsKey));
    if (!jobs.isArray()) return Damaged("it holds no list of jobs");
    for (const QJsonValue& entry : jobs.toArray()) {
        // Entries are counted from 1 in problem texts, so the third entry is "job 3".
        const std::string which = "job " + std::to_string(saved.Jobs.size() + 1);
        if (!entry.isObject()) return Damaged(which + " is not a record");
        const QJsonObject fields = entry.toObject();
        // Only the presence of Source is checked here; its type is checked by its field table
        // entry.
        if (!fields.contains(QLatin1String("Source"))) return Damaged(which + " names no source");
        TVideoFile job;
        // A missing key keeps the TVideoFile default; the first wrong value fails the whole list,
        // and no job of it is returned.
        for (const TJobField& field : JobFields) {
            const QJsonValue value = fields.value(QLatin1String(field.Key));
            if (!value.isUndefined() && !field.Read(value, job))
                return Damaged(which + ": " + WrongValue(field.Key));
        }
        TFormatName name;
        // A job without FormatName gets an empty name, which keeps FormatNames as long as Jobs and
        // in the same order.
        if (!ReadOptional(fields, FormatNameKey, name)) return Damaged(which + ": " + WrongValue(FormatNameKey));
        saved.Jobs.push_back(std::move(job));
        saved.FormatNames.push_back(std::move(name));
    }
    // A list that names no format (one written before names were kept) goes by positions alone.
    if (std::all_of(saved.FormatNames.begin(), saved.FormatNames.end(), [](const TFormatName& AName) { return AName.Empty(); }))
        saved.FormatNames.clear();
    return reading;
}

std::vector<TFormatName> FormatNamesOf(const TJobList& AJobs, const TCatalogue& ACatalogue) {
    std::vector<TFormatName> names;
    names.reserve(AJobs.size());
    // One name per job, in the order of AJobs, from the job's ProfileInd and FormatInd, ready to
    // go into TSavedJobList::FormatNames before JobListText.
    for (const TVideoFile& job : AJobs) names.push_back(NameOfFormat(ACatalogue, job.ProfileInd, job.FormatInd));
    return names;
}

void ResolveFormatNames(TSavedJobList& AList, TCatalogue& ACatalogue) {
    // Only jobs with an entry are resolved, so with FormatNames empty every job keeps its
    // positions; clearing afterwards makes a second call do nothing.
    for (std::size_t i = 0; i < AList.Jobs.size() && i < AList.FormatNames.size(); ++i)
        ResolveFormatName(AList.Jobs[i], AList.FormatNames[i], ACatalogue);
    AList.FormatNames.clear();
}

std::string DefaultJobListFile() {
    // The folder may not exist yet; Claim creates it before the lock is taken.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString() + "/" + JobListFileName;
}

std::string KeptAsideName(const std::string& APath, TJobListRead AWhy, const std::string& AStamp) {
    const QFileInfo file(QString::fromStdString(APath));
    // For example "/d/joblist.json" with lrDamaged and stamp S gives "/d/joblist.damaged-S.json";
    // any reason other than lrNewer is named damaged.
    const QString base = file.path() + "/" + file.completeBaseName() + "." +
                         (AWhy == TJobListRead::lrNewer ? QStringLiteral("newer-version") : QStringLiteral("damaged")) +
                         "-" + QString::fromStdString(AStamp);
    // A path without a suffix gets no trailing dot.
    const QString suffix = file.suffix().isEmpty() ? QString() : "." + file.suffix();
    QString name = base + suffix;
    // If the plain name exists, "-2", then "-3" and so on go before the suffix until a free name
    // is found.
    for (int n = 2; QFileInfo::exists(name); ++n) name = base + "-" + QString::number(n) + suffix;
    return name.toStdString();
}

TJobListFile::TJobListFile(std::string APath) : FPath(std::move(APath)) {}

TJobListFile::~TJobListFile() = default;

bool TJobListFile::Claim() {
    if (FClaimed) return true;
    // The folder is made first so that the lock file beside the list can be created in it.
    QDir().mkpath(QFileInfo(QString::fromStdString(FPath)).path());
    FLock = std::make_unique<QLockFile>(QString::fromStdString(FPath) + ".lock");
    // Never stale by age: only a lock whose process is gone is taken over.
    FLock->setStaleLockTime(0);
    // tryLock(0) does not wait; on failure the QLockFile is dropped, so a later Claim starts
    // afresh.
    FClaimed = FLock->tryLock(0);
    if (!FClaimed) FLock.reset();
    return FClaimed;
}

TJobListReading TJobListFile::Read() {
    // Without the lock, and when no file exists, the default reading is returned: lrMissing with
    // an empty list.
    if (!FClaimed) return {};
    QFile file(QString::fromStdString(FPath));
    if (!file.exists()) return {};
    TJobListReading reading;
    // A file that cannot be opened counts as damaged, so it too is moved aside below.
    if (!file.open(QIODevice::ReadOnly))
        reading = Damaged("it cannot be opened (" + file.errorString().toStdString() + ")");
    else
        reading = ParseJobList(file.readAll());
    file.close();
    if (reading.Result == TJobListRead::lrRead) return reading;

    // Kept aside, never written over.
    const std::string aside =
        KeptAsideName(FPath, reading.Result, QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString());
    // After a successful move the path is free and the next write creates a new file there. After
    // a failed one FWritable stays false for the life of this object, so WriteText refuses and the
    // unreadable file is never replaced.
    if (file.rename(QString::fromStdString(aside))) {
        reading.KeptAs = aside;
    } else {
        reading.MoveError = file.errorString().toStdString();
        FWritable = false;
    }
    return reading;
}

bool TJobListFile::Write(const TSavedJobList& AList, std::string& AError) {
    return WriteText(JobListText(AList), AError);
}

bool TJobListFile::WriteText(const QByteArray& AText, std::string& AError) {
    if (!Writable()) {
        // The text names the cause: lock held but the unreadable file stayed in place, or lock not
        // held at all.
        AError = FClaimed ? "the unreadable list in its place is kept" : "another Vidorra keeps the job list";
        return false;
    }
    // QSaveFile writes to a separate file and commit moves it over FPath; cancelWriting drops that
    // file on any failure, so FPath keeps its old content.
    QSaveFile file(QString::fromStdString(FPath));
    // A short write counts as a failure just as an open or commit failure does.
    if (!file.open(QIODevice::WriteOnly) || file.write(AText) != AText.size() || !file.commit()) {
        AError = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    return true;
}

TRestoredJobList JobsToRestore(const TSavedJobList& ASaved,
                               const std::function<bool(const std::string& ASource)>& ASourceUsable) {
    TRestoredJobList restored;
    // The window's choices are copied as they are, and the jobs are rebuilt below. ClosedNormally
    // is set false, so a list saved from this state reads as not closed until a normal close
    // writes true.
    restored.List = ASaved;
    restored.List.Jobs.clear();
    restored.List.FormatNames.clear();  // resolved before (ResolveFormatNames) or never there
    restored.List.ClosedNormally = false;
    // CurrentRow counts from 1, so row 3 means job index 2; a row of 0 gives -1, which every index
    // reaches.
    const int current = ASaved.CurrentRow - 1;  // the saved current job
    int currentIndex = -1;
    for (std::size_t i = 0; i < ASaved.Jobs.size(); ++i) {
        TVideoFile job = ASaved.Jobs[i];
        // After a normal close converted jobs stay out; after a crash they come back too.
        if (ASaved.ClosedNormally && job.State == TJobState::jsConverted) continue;
        if (!ASourceUsable(job.Source)) {
            // Left-out sources keep the order of the saved list.
            restored.LeftOut.push_back(job.Source);
            continue;
        }
        // A job converting when the program died goes on from its kept pieces, if it has any.
        if (job.State == TJobState::jsConverting)
            job.State = job.DonePercent > 0 ? TJobState::jsInterrupted : TJobState::jsWaiting;
        // The current row follows its job, or goes to the next job that stays.
        if (currentIndex < 0 && static_cast<int>(i) >= current) currentIndex = static_cast<int>(restored.List.Jobs.size());
        restored.List.Jobs.push_back(std::move(job));
    }
    const int count = static_cast<int>(restored.List.Jobs.size());
    if (count == 0) {
        // With no job left, the row is 0.
        restored.List.CurrentRow = 0;
    } else {
        // When no kept job stood at or after the current one, the last kept job takes the row.
        if (currentIndex < 0 || currentIndex >= count) currentIndex = count - 1;
        restored.List.CurrentRow = currentIndex + 1;
    }
    return restored;
}

std::string LeftOutMessage(const std::vector<std::string>& ALeftOut) {
    if (ALeftOut.empty()) return {};
    // The heading is singular for exactly one file and plural otherwise.
    std::string text = ALeftOut.size() == 1
                           ? std::string("1 file of the saved job list is gone or can no longer be read; its job was left out:")
                           : std::to_string(ALeftOut.size()) +
                                 " files of the saved job list are gone or can no longer be read; their jobs were left out:";
    // Each source follows the heading on a line of its own.
    for (const std::string& source : ALeftOut) text += "\n" + source;
    return text;
}

std::string UnreadableListMessage(const TJobListReading& AReading) {
    std::string what;
    // Only the two unreadable results produce text; lrRead and lrMissing give "".
    switch (AReading.Result) {
        case TJobListRead::lrDamaged:
            what = "The saved job list could not be read: " + AReading.Problem + ".";
            break;
        case TJobListRead::lrNewer:
            what = "The saved job list was written by a newer version of Vidorra (list version " +
                   std::to_string(AReading.Version) + "; this version reads up to " + std::to_string(JobListVersion) +
                   ").";
            break;
        default:
            return {};
    }
    // An empty KeptAs means the move failed; MoveError then gives the reason, and Read has already
    // turned writing off.
    if (!AReading.KeptAs.empty())
        return what + "\nIt was kept as \"" + AReading.KeptAs + "\". Vidorra starts with an empty job list.";
    return what + "\nIt could not be moved aside (" + AReading.MoveError +
           "), so it stays where it is and the job list of this session is not saved. Vidorra starts with an empty "
           "job list.";
}

}  // namespace vidorra
