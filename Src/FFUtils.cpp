/*
 * Shared helpers for the media code: name forms the library can open, printf-style text, readable
 * error texts, time and size texts, a time stamp guess, metadata lookup, and small POSIX file and
 * string routines. Most functions stand alone and keep no state. The error table is built once and
 * then only read, and the time stamp guess keeps its counts in a context that the caller owns and
 * passes to every call. FormatText is the path to printf-style output for the error, duration,
 * play time and size texts.
 */
#include "FFUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

#include "FFLoadEntryPoints.h"

namespace vidorra {

// ---- file names ---------------------------------------------------------------------------------

bool NeedsUnicodeForm(const std::string& AName) {
    const auto colon = AName.find(':');
    if (colon != std::string::npos) {
        static const std::string known = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";
        if (known.find(":" + AName.substr(0, colon) + ":") != std::string::npos) return false;
    }
    const QByteArray bytes(AName.data(), static_cast<qsizetype>(AName.size()));
    // Decoding from the locale's 8-bit encoding and encoding again gives other bytes when the name
    // has sequences the locale cannot represent; only then is the prefixed form needed.
    return QString::fromLocal8Bit(bytes).toLocal8Bit() != bytes;
}

std::string FileNameForLibrary(const std::string& AName) {
    // Names that round-trip, and protocol URLs, reach the library unchanged; FileNameFromLibrary
    // undoes the prefix.
    return NeedsUnicodeForm(AName) ? UnicodeNamePrefix + AName : AName;
}

std::string FileNameFromLibrary(const std::string& AText) {
    const size_t prefixLength = std::strlen(UnicodeNamePrefix);
    // At least one character must follow the prefix; the prefix alone is returned as it came.
    if (AText.size() >= prefixLength + 1 && AText.compare(0, prefixLength, UnicodeNamePrefix) == 0)
        return AText.substr(prefixLength);
    return AText;
}

// ---- text formatting ----------------------------------------------------------------------------

std::string FormatTextV(const char* AFormat, va_list AArgs) {
    // Most texts fit this stack buffer and cost a single formatting pass.
    char small[1024];
    va_list copy;
    // A va_list can be walked only once, so each pass formats from its own copy and AArgs itself
    // stays untouched for the caller.
    va_copy(copy, AArgs);
    const int n = std::vsnprintf(small, sizeof small, AFormat, copy);
    va_end(copy);
    // A negative count means the formatting itself failed, which gives an empty text.
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    // vsnprintf returned the full length without the terminator. Example: a 1500-character result
    // reserves 1501 bytes, formats again, then drops the terminator's byte.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    va_copy(copy, AArgs);
    std::vsnprintf(out.data(), out.size(), AFormat, copy);
    va_end(copy);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string FormatText(const char* AFormat, ...) {
    va_list args;
    va_start(args, AFormat);
    std::string s = FormatTextV(AFormat, args);
    va_end(args);
    return s;
}

// ---- error texts --------------------------------------------------------------------------------

namespace {

// The library's own codes of this generation, then POSIX numbers (Linux's) and the WinSock
// numbers the program has always named.
const std::unordered_map<int, const char*>& ErrorTable() {
    // Built on the first call, under the language's thread-safe static initialisation, and only
    // read afterwards. Keys are negative because the library reports failures as negated error
    // numbers. In the shared group, each POSIX number sits beside a WinSock number with the same
    // text.
    static const std::unordered_map<int, const char*> table = {
        {AVERROR_MUXER_NOT_FOUND, "Muxer not found"},
        {AVERROR_STREAM_NOT_FOUND, "Stream not found"},
        {AVERROR_PROTOCOL_NOT_FOUND, "Protocol not found"},
        {AVERROR_DEMUXER_NOT_FOUND, "Demuxer not found"},
        {AVERROR_FILTER_NOT_FOUND, "Filter not found"},
        {AVERROR_BSF_NOT_FOUND, "Bitstream filter not found"},
        {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg"},
        {AVERROR_ENCODER_NOT_FOUND, "Encoder not found"},
        {AVERROR_DECODER_NOT_FOUND, "Decoder not found"},
        // Codes this generation reports where the older one used POSIX numbers.
        {AVERROR_EOF, "End of file"},
        {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
        {AVERROR_EXIT, "Immediate exit requested"},
        {AVERROR_OPTION_NOT_FOUND, "Option not found"},
        {AVERROR_BUG, "Internal bug, should not have happened"},
        {AVERROR_BUG2, "Internal bug, should not have happened"},
        {AVERROR_BUFFER_TOO_SMALL, "Buffer too small"},
        {AVERROR_EXTERNAL, "Generic error in an external library"},
        {AVERROR_UNKNOWN, "Unknown error occurred"},
        {AVERROR_EXPERIMENTAL, "Experimental feature"},
        {AVERROR_INPUT_CHANGED, "Input changed"},
        {AVERROR_OUTPUT_CHANGED, "Output changed"},
        {AVERROR_HTTP_BAD_REQUEST, "Server returned 400 Bad Request"},
        {AVERROR_HTTP_UNAUTHORIZED, "Server returned 401 Unauthorized (authorization failed)"},
        {AVERROR_HTTP_FORBIDDEN, "Server returned 403 Forbidden (access denied)"},
        {AVERROR_HTTP_NOT_FOUND, "Server returned 404 Not Found"},
        {AVERROR_HTTP_OTHER_4XX, "Server returned 4XX Client Error, but not one of 40{0,1,3,4}"},
        {AVERROR_HTTP_SERVER_ERROR, "Server returned 5XX Server Error reply"},
        // WinSock codes shown by their name.
        {-11004, "WSANO_DATA"}, {-11003, "WSANO_RECOVERY"}, {-11002, "WSATRY_AGAIN"},
        {-11001, "WSAHOST_NOT_FOUND"}, {-10112, "WSAEREFUSED"}, {-10111, "WSA_E_CANCELLED"},
        {-10110, "WSA_E_NO_MORE"}, {-10109, "WSATYPE_NOT_FOUND"}, {-10108, "WSASERVICE_NOT_FOUND"},
        {-10107, "WSASYSCALLFAILURE"}, {-10106, "WSAEPROVIDERFAILEDINIT"}, {-10105, "WSAEINVALIDPROVIDER"},
        {-10104, "WSAEINVALIDPROCTABLE"}, {-10103, "WSAECANCELLED"}, {-10102, "WSAENOMORE"},
        {-10101, "WSAEDISCON"}, {-10093, "WSANOTINITIALISED"}, {-10092, "WSAVERNOTSUPPORTED"},
        {-10091, "WSASYSNOTREADY"}, {-10067, "WSAEPROCLIM"}, {-10035, "WSAEWOULDBLOCK"},
        // POSIX numbers shared with a WinSock number.
        {-66, "Object is remote"}, {-10071, "Object is remote"},
        {-116, "Stale NFS file handle"}, {-10070, "Stale NFS file handle"},
        {-122, "Quota exceeded"}, {-10069, "Quota exceeded"},
        {-87, "Too many users"}, {-10068, "Too many users"},
        {-39, "Directory not empty"}, {-10066, "Directory not empty"},
        {-113, "No route to host"}, {-10065, "No route to host"},
        {-112, "Host is down"}, {-10064, "Host is down"},
        {-36, "File name too long"}, {-10063, "File name too long"},
        {-40, "Too many symbolic links encountered"}, {-10062, "Too many symbolic links encountered"},
        {-111, "Connection refused"}, {-10061, "Connection refused"},
        {-110, "Connection timed out"}, {-10060, "Connection timed out"},
        {-109, "Too many references: cannot splice"}, {-10059, "Too many references: cannot splice"},
        {-108, "Cannot send after transport endpoint shutdown"}, {-10058, "Cannot send after transport endpoint shutdown"},
        {-107, "Transport endpoint is not connected"}, {-10057, "Transport endpoint is not connected"},
        {-106, "Transport endpoint is already connected"}, {-10056, "Transport endpoint is already connected"},
        {-105, "No buffer space available"}, {-10055, "No buffer space available"},
        {-104, "Connection reset by peer"}, {-10054, "Connection reset by peer"},
        {-103, "Software caused connection abort"}, {-10053, "Software caused connection abort"},
        {-102, "Network dropped connection because of reset"}, {-10052, "Network dropped connection because of reset"},
        {-101, "Network is unreachable"}, {-10051, "Network is unreachable"},
        {-100, "Network is down"}, {-10050, "Network is down"},
        {-99, "Cannot assign requested address"}, {-10049, "Cannot assign requested address"},
        {-98, "Address already in use"}, {-10048, "Address already in use"},
        {-97, "Address family not supported by protocol"}, {-10047, "Address family not supported by protocol"},
        {-96, "Protocol family not supported"}, {-10046, "Protocol family not supported"},
        {-95, "Operation not supported on transport endpoint"}, {-10045, "Operation not supported on transport endpoint"},
        {-94, "Socket type not supported"}, {-10044, "Socket type not supported"},
        {-93, "Protocol not supported"}, {-10043, "Protocol not supported"},
        {-92, "Protocol not available"}, {-10042, "Protocol not available"},
        {-91, "Protocol wrong type for socket"}, {-10041, "Protocol wrong type for socket"},
        {-90, "Message too long"}, {-10040, "Message too long"},
        {-89, "Destination address required"}, {-10039, "Destination address required"},
        {-88, "Socket operation on non-socket"}, {-10038, "Socket operation on non-socket"},
        {-114, "Operation already in progress"}, {-10037, "Operation already in progress"},
        {-115, "Operation now in progress"}, {-10036, "Operation now in progress"},
        {-24, "Too many open files"}, {-10024, "Too many open files"},
        {-22, "Invalid argument / Invalid data found when processing input"},
        {-10022, "Invalid argument / Invalid data found when processing input"},
        {-14, "Bad address"}, {-10014, "Bad address"},
        {-13, "Permission denied"}, {-10013, "Permission denied"},
        {-9, "Bad file number"}, {-10009, "Bad file number"},
        {-4, "Interrupted function call"}, {-10004, "Interrupted function call"},
        // POSIX numbers only.
        {-131, "State not recoverable"}, {-130, "Owner died"}, {-129, "Key was rejected by service"},
        {-128, "Key has been revoked"}, {-127, "Key has expired"}, {-126, "Required key not available"},
        {-125, "Operation Canceled"}, {-124, "Wrong medium type"}, {-123, "No medium found"},
        {-121, "Remote I/O error"}, {-120, "Is a named type file"}, {-119, "No XENIX semaphores available"},
        {-118, "Not a XENIX named type file"}, {-117, "Structure needs cleaning"}, {-86, "Streams pipe error"},
        {-85, "Interrupted system call should be restarted"}, {-84, "Illegal byte sequence"},
        {-83, "Cannot exec a shared library directly"}, {-82, "Attempting to link in too many shared libraries"},
        {-81, ".lib section in a.out corrupted"}, {-80, "Accessing a corrupted shared library"},
        {-79, "Can not access a needed shared library"}, {-78, "Remote address changed"},
        {-77, "File descriptor in bad state"}, {-76, "Name not unique on network"},
        {-75, "Value too large for defined data type"}, {-74, "Not a data message"}, {-73, "RFS specific error"},
        {-72, "Multihop attempted"}, {-71, "Protocol error"}, {-70, "Communication error on send"},
        {-69, "Srmount error"}, {-68, "Advertise error"}, {-67, "Link has been severed"},
        {-65, "Package not installed"}, {-64, "Machine is not on the network"}, {-63, "Out of streams resources"},
        {-62, "Timer expired"}, {-61, "No data available"}, {-60, "Device not a stream"},
        {-59, "Bad font file format"}, {-57, "Invalid slot"}, {-56, "Invalid request code"}, {-55, "No anode"},
        {-54, "Exchange full"}, {-53, "Invalid request descriptor"}, {-52, "Invalid exchange"},
        {-51, "Level 2 halted"}, {-50, "No CSI structure available"}, {-49, "Protocol driver not attached"},
        {-48, "Link number out of range"}, {-47, "Level 3 reset"}, {-46, "Level 3 halted"},
        {-45, "Level 2 not synchronized"}, {-44, "Channel number out of range"}, {-43, "Identifier removed"},
        {-42, "Unknown format"}, {-38, "Function not implemented"}, {-37, "No record locks available"},
        {-35, "Resource deadlock would occur"}, {-34, "Math result not representable"},
        {-33, "Number syntax expected in filename"}, {-32, "End of file"}, {-31, "Too many links"},
        {-30, "Read-only file system"}, {-29, "Illegal seek"}, {-28, "No space left on device"},
        {-27, "File too large"}, {-26, "Text file busy"},
        {-25, "Inappropriate I/O control operation / Not a typewriter"},
        {-23, "Too many open files in system / File table overflow"}, {-21, "Is a directory"},
        {-20, "Not a directory"}, {-19, "No such device"}, {-18, "Cross-device link"}, {-17, "File exists"},
        {-16, "Device or resource busy"}, {-15, "Block device required"}, {-12, "Not enough space / Out of memory"},
        {-11, "Resource temporarily unavailable / Try again"}, {-10, "No child processes"},
        {-8, "Exec format error"}, {-7, "Argument list too long"}, {-6, "No such device or address"},
        {-5, "I/O error"}, {-3, "No such process"}, {-2, "No such file or directory"},
        {-1, "Operation not permitted"},
    };
    return table;
}

}  // namespace

std::string ErrorMessage(int ACode) {
    const auto& table = ErrorTable();
    auto it = table.find(ACode);
    // A code missing from the table still gets a text; for example, -99999 gives "Error number
    // -99999 occurred".
    return it != table.end() ? it->second : FormatText("Error number %d occurred", ACode);
}

// Prefixes the message with the file or stream name, as "name: message".
std::string ErrorText(const std::string& AName, int ACode) { return AName + ": " + ErrorMessage(ACode); }

// ---- text forms ---------------------------------------------------------------------------------

std::string DurationText(std::int64_t AMicroseconds) {
    // AV_NOPTS_VALUE, the library's no-time marker, is shown as N/A instead of as a huge negative
    // time.
    if (AMicroseconds == AV_NOPTS_VALUE) return "N/A";
    // Example: 3723456789 us gives hours 1, minutes 62 % 60 = 2, seconds 3723 % 60 = 3 and millis
    // 456789 * 1000 / 1000000 = 456, so "01:02:03.456"; each field is truncated, not rounded.
    const std::int64_t hours = AMicroseconds / (3600LL * 1000000);
    const std::int64_t minutes = AMicroseconds / (60LL * 1000000) % 60;
    const std::int64_t seconds = AMicroseconds / 1000000 % 60;
    const std::int64_t millis = AMicroseconds % 1000000 * 1000 / 1000000;
    // Hours are not wrapped, so long durations show three or more hour digits.
    return FormatText("%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(hours), static_cast<long long>(minutes),
                  static_cast<long long>(seconds), static_cast<long long>(millis));
}

std::string PlayTimeText(std::int64_t AMicroseconds) {
    // Negative times show as zero, and fractions of a second are dropped: 3725900000 us gives
    // "01:02:05".
    const std::int64_t seconds = AMicroseconds > 0 ? AMicroseconds / 1000000 : 0;
    return FormatText("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

std::string SizeText(std::int64_t ABytes) {
    // Each bound is inclusive: 1024 stays "1024 Byte", 1025 gives "1.00 KB", and 1048576 gives
    // "1024.00 KB".
    if (ABytes <= 1024) return FormatText("%lld Byte", static_cast<long long>(ABytes));
    if (ABytes <= 1048576) return FormatText("%.2f KB", ABytes / 1024.0);
    if (ABytes <= 1073741824) return FormatText("%.2f MB", ABytes / 1048576.0);
    return FormatText("%.2f GB", ABytes / 1073741824.0);
}

std::string TimeStampText(std::int64_t ASeconds) {
    // Seconds since the epoch, shown in the local time zone in the default locale's short date and
    // time format.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(ASeconds, Qt::LocalTime);
    return QLocale().toString(local, QLocale::ShortFormat).toStdString();
}

std::int64_t FrameDuration(AVRational ARate) {
    // Microseconds per frame, truncated: 25/1 gives 40000, and 30000/1001 gives 1000000 * 1001 /
    // 30000 = 33366.
    if (ARate.num != 0 && ARate.den != 0) return 1000000LL * ARate.den / ARate.num;
    // A rate with a zero part falls back to 40000 us, one frame at 25 per second.
    return 40000;
}

// ---- time-stamp correction ----------------------------------------------------------------------

std::int64_t GuessCorrectPts(TPtsCorrectionContext& ACounters, std::int64_t AReorderedPts, std::int64_t ADts) {
    // A decoding time not above the previous one counts as a fault, and the last time is updated
    // either way; so each call must come in stream order.
    if (ADts != AV_NOPTS_VALUE) {
        if (ADts <= ACounters.last_dts) ++ACounters.num_faulty_dts;
        ACounters.last_dts = ADts;
    }
    if (AReorderedPts != AV_NOPTS_VALUE) {
        if (AReorderedPts <= ACounters.last_pts) ++ACounters.num_faulty_pts;
        ACounters.last_pts = AReorderedPts;
    }
    // The presentation time wins unless it has strictly more faults than the decoding time and a
    // decoding time exists. Example: 3 pts faults against 1 dts fault, with a dts given, returns
    // ADts, while equal counts keep the pts. With neither time given, AV_NOPTS_VALUE results.
    if (AReorderedPts != AV_NOPTS_VALUE &&
        (ACounters.num_faulty_pts <= ACounters.num_faulty_dts || ADts == AV_NOPTS_VALUE))
        return AReorderedPts;
    return ADts;
}

// Restores the default-constructed counters, so faults counted earlier no longer steer the choice.
void ResetPtsCorrection(TPtsCorrectionContext& ACounters) { ACounters = TPtsCorrectionContext{}; }

// ---- stream description -------------------------------------------------------------------------

std::string MediaTypeName(int AType) {
    switch (AType) {
        case AVMEDIA_TYPE_VIDEO: return "Video";
        case AVMEDIA_TYPE_AUDIO: return "Audio";
        case AVMEDIA_TYPE_DATA: return "Data";
        case AVMEDIA_TYPE_SUBTITLE: return "Subtitle";
        case AVMEDIA_TYPE_ATTACHMENT: return "Attachment";
        default: return "Unknown";
    }
}

std::string MetadataValue(const AVDictionary* ADictionary, const std::string& AKey, const std::string& ADefault) {
    // Keys compare without regard to case, as container tags are written both ways ("ARTIST").
    const AVDictionaryEntry* e = av::av_dict_get(ADictionary, AKey.c_str(), nullptr, 0);
    // A missing key or an entry without a value gives ADefault; with several matches, the first
    // entry is used.
    return e && e->value ? e->value : ADefault;
}

// ---- files and strings --------------------------------------------------------------------------

int ReadWholeFile(const std::string& AName, std::string& ABuffer, std::int64_t& ASize) {
    // Only a regular file is read, by its size on disk: a folder reports a size of 2^63 and a
    // named pipe would block the open until something writes to it.
    const int fd = ::open(AName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // An open failure gives -1, not the error number.
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    try {
        // The buffer is sized from the size on disk; a failed allocation gives -12, the code the
        // error table names "Not enough space / Out of memory".
        ABuffer.assign(static_cast<size_t>(st.st_size), '\0');
    } catch (const std::exception&) {
        ::close(fd);
        return -12;
    }
    size_t got = 0;
    while (got < ABuffer.size()) {
        const ssize_t n = ::read(fd, ABuffer.data() + got, ABuffer.size() - got);
        // A read interrupted by a signal is retried; an error or end of file stops the loop
        // without failing the call.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // The buffer keeps only what was read, so a file that shrank meanwhile yields fewer bytes;
    // ASize is set to that count plus one.
    ABuffer.resize(got);
    ASize = static_cast<std::int64_t>(got) + 1;
    return 0;
}

std::int64_t FileSizeOf(const std::string& AName) {
    struct stat st{};
    // Missing files and anything that is not a regular file give -1.
    if (::stat(AName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

std::string ApplicationFolder() {
    char path[4096];
    // Reads the link to the running program under /proc; one byte is kept free and the text is
    // built from the returned length, because readlink writes no terminator.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // A failed or empty link gives the current folder as "./".
    if (n <= 0) return "./";
    std::string exe(path, static_cast<size_t>(n));
    // Keeps everything up to and including the last slash; for example, "/opt/app/bin/tool" gives
    // "/opt/app/bin/".
    return exe.substr(0, exe.rfind('/') + 1);
}

void SplitFirst(std::string& AText, const std::string& ADelimiter, bool ARemove, std::string& AHead) {
    // Example with ARemove: "a=b=c" split at "=" gives AHead "a" and leaves "b=c". Without a
    // match, AHead takes the whole text and ARemove empties it; without ARemove, AText is never
    // changed.
    const auto pos = AText.find(ADelimiter);
    if (pos == std::string::npos) {
        AHead = AText;
        if (ARemove) AText.clear();
        return;
    }
    AHead = AText.substr(0, pos);
    if (ARemove) AText.erase(0, pos + ADelimiter.size());
}

}  // namespace vidorra
