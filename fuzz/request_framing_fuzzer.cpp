// The sync service's request reading. The first two bytes choose how the rest is cut into
// pieces (as the network may deliver it) and whether the peer is forbidden; the rest is the
// connection's byte stream. Read at once or piece by piece, the verdict and the state must be
// the same, and what is held in memory stays within the limits.
#include "services/request_framing.h"

#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {
// Small limits, so the fuzzer reaches every one of them with short inputs.
RequestLimits smallLimits()
{
    RequestLimits limits;
    limits.maxHeadBytes = 512;
    limits.maxHeaderLines = 8;
    limits.maxBodyBytes = 2048;
    limits.maxChunkOverhead = 1024;
    limits.maxChunkLine = 64;
    return limits;
}

bool isRefusal(int status)
{
    static const QList<int> known{0, 400, 403, 413, 431, 501, 505};
    return known.contains(status);
}

void check(bool condition)
{
    if (!condition) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const bool forbidden = data[1] & 0x80;
    std::uint32_t cut = data[0] | (std::uint32_t(data[1] & 0x7f) << 8);
    const QByteArrayView stream(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));
    const RequestLimits limits = smallLimits();
    const qsizetype longestLine = std::max(limits.maxHeadBytes, limits.maxChunkLine);

    RequestFraming whole(limits);
    whole.forbidden = forbidden;
    const int once = whole.feed(stream);
    check(isRefusal(once));

    RequestFraming pieces(limits);
    pieces.forbidden = forbidden;
    int verdict = 0;
    for (qsizetype at = 0; at < stream.size() && verdict == 0;) {
        cut = cut * 1103515245u + 12345u;
        const qsizetype piece = std::min<qsizetype>(1 + (cut >> 16) % 97, stream.size() - at);
        verdict = pieces.feed(stream.sliced(at, piece));
        at += piece;
        check(pieces.bufferedBytes() <= longestLine + 1);
    }
    check(verdict == once);
    if (once == 0) {
        check(pieces.completedRequests() == whole.completedRequests());
        check(pieces.inHead() == whole.inHead());
        check(pieces.inBody() == whole.inBody());
        check(pieces.closingRequest() == whole.closingRequest());
        check(whole.closingRequest() <= whole.completedRequests());
        check(pieces.bufferedBytes() == whole.bufferedBytes());
        check(whole.bufferedBytes() <= longestLine);
    }
    // A forbidden peer never gets a request through.
    if (forbidden) check(whole.completedRequests() == 0);
    return 0;
}
