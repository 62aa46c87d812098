#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The sizes a request on the sync service may reach.
struct RequestLimits {
    // Request heads of real clients are a few hundred bytes.
    qint64 maxHeadBytes = 32 * 1024;
    int maxHeaderLines = 100;
    qint64 maxBodyBytes = 1024 * 1024;
    // Chunked bodies carry framing besides their data; this bounds it.
    qint64 maxChunkOverhead = 256 * 1024;
    qint64 maxChunkLine = 1024;
};

// Follows the framing of each request on a connection as its bytes arrive, before the HTTP
// server's own parser buffers them, so oversized or malformed requests are refused early. Pure
// bookkeeping over bytes: no sockets, no event loop.
class RequestFraming {
public:
    explicit RequestFraming(RequestLimits limits = {}) : limits_(limits) {}

    // Takes the next bytes of the connection. A refusal status (400, 403, 413, 431, 501, 505),
    // or 0 to go on; after a refusal the connection is finished and nothing more may be fed.
    int feed(QByteArrayView data);

    // True from the first byte of a request until its head has ended.
    bool inHead() const { return state_ == State::Head && requestBytes_ > 0; }
    // True from the end of a request's head until its body has ended.
    bool inBody() const { return state_ != State::Head; }
    // Requests whose head and body have been read whole.
    qint64 completedRequests() const { return completed_; }
    // The number (counting from 1) of the first completed request after whose answer the
    // connection is to close: one that said "Connection: close", or an HTTP/1.0 one that did not
    // ask to be kept alive. 0 while there is none.
    qint64 closingRequest() const { return closingRequest_; }
    // Bytes held while a line is incomplete: never above the longest line allowed, and one
    // byte more when that refused the request.
    qsizetype bufferedBytes() const { return line_.size(); }
    const RequestLimits& limits() const { return limits_; }

    bool forbidden = false; // refuse once the head is read
    QByteArray method;
    QByteArray target;

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer };

    int step(QByteArrayView data, qsizetype& i);
    int onLine(const QByteArray& line);
    int requestLine(const QByteArray& line);
    int headerLine(const QByteArray& line);
    int endOfHead();
    void finishRequest();

    RequestLimits limits_;
    State state_ = State::Head;
    QByteArray line_;
    qint64 remaining_ = 0;
    qint64 contentLength_ = -1;
    bool chunked_ = false;
    qint64 bodyBytes_ = 0;
    qint64 requestBytes_ = 0;
    int headerLines_ = 0;
    qint64 completed_ = 0;
    bool http10_ = false;
    bool connectionClose_ = false;
    bool connectionKeepAlive_ = false;
    qint64 closingRequest_ = 0;
};
