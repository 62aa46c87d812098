/*
 * Follows HTTP/1.x request framing over one connection as bytes arrive, keeping all state between
 * calls so a line or body may be split across any number of feeds. feed hands the input to step
 * until it is used up; step either skips counted body or chunk bytes, or gathers one line under a
 * size cap and passes the finished line to onLine. onLine dispatches by state to the request-line,
 * header-field and end-of-head checks, or reads chunk sizes and chunk ends. finishRequest resets
 * the per-request fields, counts the request and records the first one whose Connection rules mean
 * closing. The first nonzero status is returned as is and stops the feed.
 */
#include "services/request_framing.h"

#include <QList>

#include <cctype>

namespace {
// The characters allowed in an HTTP field name (the tchar set); anything else in a header name is
// refused with 400.
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

} // namespace

int RequestFraming::feed(QByteArrayView data)
{
    qsizetype i = 0;
    // Each step takes at least one byte, because body states always have remaining_ above 0 and
    // line states take at least one, so the loop ends.
    while (i < data.size()) {
        const int status = step(data, i);
        if (status) return status;
    }
    return 0;
}

// Consumes some bytes from data at i; returns a refusal status or 0.
int RequestFraming::step(QByteArrayView data, qsizetype& i)
{
    if (state_ == State::Body || state_ == State::ChunkData) {
        const qint64 n = qMin<qint64>(remaining_, data.size() - i);
        i += n;
        remaining_ -= n;
        // Body bytes count toward requestBytes_ too, so the 413 total below also bounds chunk
        // framing that follows chunk data.
        requestBytes_ += n;
        if (remaining_ == 0) {
            if (state_ == State::Body) finishRequest();
            else state_ = State::ChunkDataEnd;
        }
        return 0;
    }
    // Line-based states. At most one byte past the longest line allowed is held, however much
    // arrives at once.
    const qsizetype lineCap = state_ == State::ChunkSize || state_ == State::ChunkDataEnd ? limits_.maxChunkLine
                                                                                          : limits_.maxHeadBytes;
    const qsizetype newline = data.indexOf('\n', i);
    const qsizetype end = newline < 0 ? data.size() : newline + 1;
    // Takes up to the newline, but never lets line_ grow past lineCap + 1; e.g. cap 1024 with 1000
    // held and 5000 bytes lacking a newline takes 25, making 1025 and refusing the line.
    const qsizetype take = qMin<qsizetype>(end - i, qMax<qsizetype>(1, lineCap + 1 - line_.size()));
    line_.append(data.sliced(i, take));
    requestBytes_ += take;
    i += take;
    // The whole head is bounded as well as each line, since many lines under the cap could
    // otherwise add up without limit.
    if (state_ == State::Head && requestBytes_ > limits_.maxHeadBytes) return 431;
    if (line_.size() > lineCap) return state_ == State::Head || state_ == State::Trailer ? 431 : 400;
    // requestBytes_ still includes the head here, so the limit is the sum of the head, body and
    // chunk-overhead limits.
    if (state_ != State::Head && requestBytes_ > limits_.maxBodyBytes + limits_.maxHeadBytes + limits_.maxChunkOverhead)
        return 413;
    // A line is complete only once its newline byte itself has been taken.
    if (newline < 0 || i <= newline) return 0;
    QByteArray line = line_;
    line_.clear();
    // Drops the LF and then an optional CR, so bare-LF line ends are accepted too.
    line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    return onLine(line);
}

int RequestFraming::onLine(const QByteArray& line)
{
    switch (state_) {
    case State::Head:
        // An empty method means no request line has been read yet for this request.
        if (method.isEmpty()) {
            if (line.isEmpty()) return 0; // blank lines before a request are allowed
            return requestLine(line);
        }
        if (!line.isEmpty()) return headerLine(line);
        return endOfHead();
    case State::ChunkSize: {
        // Hex digits first, then optional blanks and extensions, as the server's parser wants.
        QByteArray size = line;
        if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0) size.truncate(semicolon);
        while (size.endsWith(' ') || size.endsWith('\t')) size.chop(1);
        for (char c : size)
            if (!std::isxdigit(uchar(c))) return 400;
        bool ok = false;
        // At most 15 hex digits (60 bits) always fit in qint64; longer is refused as too large
        // without parsing, and an empty size fails toLongLong and gives 400.
        const qint64 n = size.size() <= 15 ? size.toLongLong(&ok, 16) : 0;
        if (!ok) return size.size() > 15 ? 413 : 400;
        if (n == 0) {
            state_ = State::Trailer;
            return 0;
        }
        // bodyBytes_ sums the chunk sizes, so the body limit holds across all chunks of one
        // request.
        bodyBytes_ += n;
        if (bodyBytes_ > limits_.maxBodyBytes) return 413;
        remaining_ = n;
        state_ = State::ChunkData;
        return 0;
    }
    case State::ChunkDataEnd:
        // After each chunk's data only an empty line may follow, before the next size line.
        if (!line.isEmpty()) return 400;
        state_ = State::ChunkSize;
        return 0;
    case State::Trailer:
        // The server's parser does not read trailer fields, so none are let through.
        if (!line.isEmpty()) return 400;
        finishRequest();
        return 0;
    case State::Body:
    case State::ChunkData: break;
    }
    return 0;
}

int RequestFraming::requestLine(const QByteArray& line)
{
    // Splits on single spaces, so a doubled space yields an empty part and a wrong count, refused
    // with 400.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty()) return 400;
    for (char c : parts[0])
        if (c < 'A' || c > 'Z') return 400;
    static const QList<QByteArray> known{"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"};
    method = parts[0];
    target = parts[1];
    for (char c : target)
        if (c < 0x21 || c > 0x7e) return 400;
    if (!target.startsWith('/') && !target.startsWith("http://")) return 400;
    // Versions other than 1.0 and 1.1 give 505 only when they look like "HTTP/…"; anything else is
    // 400.
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") return parts[2].startsWith("HTTP/") ? 505 : 400;
    http10_ = parts[2] == "HTTP/1.0";
    // Unknown methods are refused only after the whole line is otherwise valid, so 400 and 505
    // take precedence over 501.
    if (!known.contains(method)) return 501;
    return 0;
}

int RequestFraming::headerLine(const QByteArray& line)
{
    // Counted before the line is checked, so even malformed lines use up the allowance.
    if (++headerLines_ > limits_.maxHeaderLines) return 431;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return 400; // also refuses folded continuation lines
    const QByteArray name = line.left(colon);
    for (char c : name)
        if (!isTokenChar(c)) return 400;
    const QByteArray value = line.mid(colon + 1).trimmed();
    for (char c : value)
        if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f) return 400;
    const QByteArray lower = name.toLower();
    if (lower == "content-length") {
        bool ok = false;
        for (char c : value)
            if (c < '0' || c > '9') return 400;
        // Only digits pass, so signs are refused; 18 digits always fit in qint64, longer gives
        // 413, and an empty value fails toLongLong and gives 400.
        const qint64 length = value.size() <= 18 ? value.toLongLong(&ok) : 0;
        if (value.size() > 18) return 413;
        // A repeated Content-Length is accepted only with the same value.
        if (!ok || (contentLength_ >= 0 && contentLength_ != length)) return 400;
        contentLength_ = length;
    } else if (lower == "connection") {
        for (const QByteArray& option : value.toLower().split(',')) {
            const QByteArray token = option.trimmed();
            connectionClose_ = connectionClose_ || token == "close";
            connectionKeepAlive_ = connectionKeepAlive_ || token == "keep-alive";
        }
    } else if (lower == "transfer-encoding") {
        // Only a single, exactly "chunked" coding is followed; a second Transfer-Encoding line
        // gives 501 as well.
        if (value.toLower() != "chunked" || chunked_) return 501;
        chunked_ = true;
    }
    return 0;
}

int RequestFraming::endOfHead()
{
    // The order gives 400 for both framings before 403 for forbidden, and 413 only after those.
    if (chunked_ && contentLength_ >= 0) return 400;
    if (forbidden) return 403;
    if (contentLength_ > limits_.maxBodyBytes) return 413;
    if (chunked_) {
        state_ = State::ChunkSize;
    } else if (contentLength_ > 0) {
        remaining_ = contentLength_;
        state_ = State::Body;
    } else {
        finishRequest();
    }
    return 0;
}

void RequestFraming::finishRequest()
{
    // Set only once per connection; completed_ + 1 numbers this request because the counter rises
    // at the end.
    if (closingRequest_ == 0 && (connectionClose_ || (http10_ && !connectionKeepAlive_)))
        closingRequest_ = completed_ + 1;
    http10_ = false;
    connectionClose_ = false;
    connectionKeepAlive_ = false;
    state_ = State::Head;
    line_.clear();
    method.clear();
    target.clear();
    remaining_ = 0;
    contentLength_ = -1;
    chunked_ = false;
    bodyBytes_ = 0;
    requestBytes_ = 0;
    headerLines_ = 0;
    ++completed_;
}
