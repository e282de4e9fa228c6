/*
 * Builds, writes and checks the JSON record that lets a job go on from its kept work. It holds a
 * source identity (path, size, modification time and a SHA-256 of the file's first mebibyte), a
 * settings print made of one SHA-256 digest per group of options, and the finished chunks with
 * their clocks and time bases. RecordText and ParseRecord write and read the same layout.
 * ChangeSince compares a record with the current source and print and gives the first reason it no
 * longer holds.
 */
#include "ResumeRecord.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vidorra {

namespace {

constexpr const char* Kind = "Vidorra work record";
constexpr int Version = 1;
// Only the first 1,048,576 bytes are hashed; a shorter file is hashed whole.
constexpr qint64 HeadBytes = 1 << 20;

std::string Sha256(const QByteArray& AData) {
    return QCryptographicHash::hash(AData, QCryptographicHash::Sha256).toHex().toStdString();
}

// The record holds only digests of the option text, never the options themselves.
std::string Print(const std::string& AText) { return Sha256(QByteArray::fromStdString(AText)); }

std::string Number(std::int64_t AValue) { return std::to_string(AValue); }

// 64-bit values are written as strings, because JSON numbers read back as doubles would lose
// digits above 2^53.
QJsonArray ClockJson(const TPictureClock& AClock) {
    return QJsonArray{QString::number(AClock.Next), QString::number(AClock.Count)};
}

bool ReadClock(const QJsonValue& AValue, TPictureClock& AClock) {
    const QJsonArray a = AValue.toArray();
    if (a.size() != 2 || !a[0].isString() || !a[1].isString()) return false;
    bool ok1 = false, ok2 = false;
    AClock.Next = a[0].toString().toLongLong(&ok1);
    AClock.Count = a[1].toString().toLongLong(&ok2);
    return ok1 && ok2;
}

}  // namespace

// A path that is not a file, or a file that cannot be opened, leaves Head empty. ChangeSince then
// always reports a changed source, so such a job never resumes.
TSourceIdentity IdentifySource(const std::string& APath) {
    TSourceIdentity id;
    id.Path = APath;
    const QFileInfo info(QString::fromStdString(APath));
    if (!info.isFile()) return id;
    id.Size = info.size();
    id.Modified = info.lastModified().toMSecsSinceEpoch();
    QFile file(info.filePath());
    if (file.open(QIODevice::ReadOnly)) id.Head = Sha256(file.read(HeadBytes));
    return id;
}

// Options are grouped into parts, each joined with "|" and hashed separately, so ChangeSince can
// name which kind of setting changed.
TSettingsPrint PrintSettings(const TInputOptions& AInput, const TOutputOptions& AOutput, std::int64_t AChunkLength,
                             const std::string& APieceMuxer) {
    const TOutputOptions& o = AOutput;
    const std::string format =
        o.FileExt + "|" + o.ForceFormat + "|" + o.VideoCodec + "|" + o.VideoPreset + "|" + o.VideoTag + "|" +
        o.FrameRate + "|" + o.FrameSize + "|" + o.FrameAspectRatio + "|" + Number(o.GroupPictureSize) + "|" +
        Number(o.VideoBitrate) + "|" + Number(o.VideoMaxRate) + "|" + Number(o.VideoMinRate) + "|" +
        Number(o.VideoBufSize) + "|" + Number(o.VideoSyncMethod) + "|" + o.AudioCodec + "|" + Number(o.AudioBitrate) +
        "|" + Number(o.AudioSampleRate) + "|" + Number(o.AudioChannels) + "|" + o.SubtitleCodec + "|" + o.ExtOptions +
        "|" + AInput.ExtOptions + "|" + AInput.ForceFormat;
    return {
        {"format", Print(format)},
        {"trim", Print(Number(AInput.TimeStart) + "|" + Number(o.TimeLength))},
        {"picture", Print(o.VideoFilters)},
        {"tracks", Print(o.AudioTracks + "|" + o.SubtitleTracks + "|" + Number(o.BurnSubtitle) + "|" +
                         (o.DisableAudio ? "an" : "") + (o.DisableSubtitle ? "sn" : ""))},
        {"loudness", Print(std::to_string(o.Loudness))},
        {"chunks", Print(Number(AChunkLength) + "|" + APieceMuxer)},
    };
}

const TFinishedChunk* TResumeRecord::Chunk(int AIndex) const {
    for (const TFinishedChunk& chunk : Done)
        if (chunk.Index == AIndex) return &chunk;
    return nullptr;
}

// Counts the finished chunks from 0 up to the first gap: with chunks 0, 1 and 3 done, the result
// is 2.
int TResumeRecord::DoneInOrder() const {
    int n = 0;
    while (n < ChunkCount && Chunk(n)) ++n;
    return n;
}

std::string RecordText(const TResumeRecord& ARecord) {
    QJsonObject source{{"Path", QString::fromStdString(ARecord.Source.Path)},
                       {"Size", QString::number(ARecord.Source.Size)},
                       {"Modified", QString::number(ARecord.Source.Modified)},
                       {"Head", QString::fromStdString(ARecord.Source.Head)}};
    QJsonObject settings;
    for (const auto& [part, print] : ARecord.Settings) settings[QString::fromStdString(part)] = QString::fromStdString(print);
    QJsonArray done;
    for (const TFinishedChunk& chunk : ARecord.Done) {
        QJsonObject c{{"Index", chunk.Index},
                      {"File", QString::fromStdString(chunk.File)},
                      {"Start", ClockJson(chunk.Result.Start)},
                      {"End", ClockJson(chunk.Result.End)},
                      {"TimeBase", QJsonArray{chunk.Result.TimeBase.num, chunk.Result.TimeBase.den}}};
        if (chunk.Result.FirstPts) c["FirstPts"] = QString::number(*chunk.Result.FirstPts);
        done.append(c);
    }
    const QJsonObject root{{"Kind", Kind},           {"Version", Version}, {"Source", source},
                           {"Settings", settings},   {"Chunks", ARecord.ChunkCount}, {"Done", done}};
    QJsonObject written = root;
    // FirstPass is written only when true; ParseRecord reads a missing key as false.
    if (ARecord.FirstPassDone) written["FirstPass"] = true;
    return QJsonDocument(written).toJson(QJsonDocument::Indented).toStdString();
}

std::optional<TResumeRecord> ParseRecord(const std::string& AText, std::string& AError) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(AText), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        AError = "it is not readable (" + parse.errorString().toStdString() + ")";
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    // A record of another kind or version is refused whole, and its pieces are not kept.
    if (root["Kind"].toString() != Kind || root["Version"].toInt(-1) != Version) {
        AError = "it is not a record of this program's version";
        return std::nullopt;
    }
    auto bad = [&](const char* AWhat) {
        AError = std::string("its ") + AWhat + " is damaged";
        return std::nullopt;
    };
    TResumeRecord record;
    const QJsonObject source = root["Source"].toObject();
    bool ok1 = false, ok2 = false;
    record.Source.Path = source["Path"].toString().toStdString();
    record.Source.Size = source["Size"].toString().toLongLong(&ok1);
    record.Source.Modified = source["Modified"].toString().toLongLong(&ok2);
    record.Source.Head = source["Head"].toString().toStdString();
    if (!ok1 || !ok2) return bad("source");
    const QJsonObject settings = root["Settings"].toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        record.Settings[it.key().toStdString()] = it.value().toString().toStdString();
    record.FirstPassDone = root["FirstPass"].toBool(false);
    record.ChunkCount = root["Chunks"].toInt(-1);
    // A missing or non-positive chunk count counts as damaged, which also bounds the index check
    // below.
    if (record.ChunkCount < 1) return bad("chunk count");
    for (const QJsonValue& value : root["Done"].toArray()) {
        const QJsonObject c = value.toObject();
        TFinishedChunk chunk;
        chunk.Index = c["Index"].toInt(-1);
        chunk.File = c["File"].toString().toStdString();
        const QJsonArray tb = c["TimeBase"].toArray();
        // A file name containing a slash is refused, so each piece is a plain name within the work
        // folder. A denominator of zero or less is refused as well.
        if (chunk.Index < 0 || chunk.Index >= record.ChunkCount || chunk.File.empty() ||
            chunk.File.find('/') != std::string::npos || tb.size() != 2 || tb[1].toInt() <= 0 ||
            !ReadClock(c["Start"], chunk.Result.Start) || !ReadClock(c["End"], chunk.Result.End))
            return bad("list of finished chunks");
        chunk.Result.TimeBase = {tb[0].toInt(), tb[1].toInt()};
        if (c.contains("FirstPts")) {
            bool ok = false;
            chunk.Result.FirstPts = c["FirstPts"].toString().toLongLong(&ok);
            if (!ok) return bad("list of finished chunks");
        }
        record.Done.push_back(chunk);
    }
    // Finished chunks come back sorted by index, whatever order they were written in.
    std::sort(record.Done.begin(), record.Done.end(),
              [](const TFinishedChunk& A, const TFinishedChunk& B) { return A.Index < B.Index; });
    return record;
}

std::string ChangeSince(const TResumeRecord& ARecord, const TSourceIdentity& ASource, const TSettingsPrint& ASettings,
                        int AChunkCount) {
    // An empty Head always counts as changed, even when both identities match.
    if (!(ARecord.Source == ASource) || ASource.Head.empty()) return "its source changed";
    static const std::pair<const char*, const char*> parts[] = {
        {"format", "its format's settings changed"}, {"trim", "its trim changed"},
        {"picture", "its crop or picture changed"},  {"tracks", "its tracks changed"},
        {"loudness", "its loudness changed"},        {"chunks", "its chunks changed"}};
    for (const auto& [part, text] : parts) {
        const auto was = ARecord.Settings.find(part);
        const auto now = ASettings.find(part);
        // The parts are checked in a fixed order, and the first that is missing on either side or
        // differs gives the reason.
        if (was == ARecord.Settings.end() || now == ASettings.end() || was->second != now->second) return text;
    }
    if (ARecord.ChunkCount != AChunkCount) return "its chunks changed";
    return {};
}

}  // namespace vidorra
