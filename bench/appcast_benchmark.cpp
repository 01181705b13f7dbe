// Reads hostile and ordinary feeds as large as the update check accepts (its 4 MB cap) with the
// appcast parser, and prints one JSON object per feed: its size, whether it was refused, the
// median time of a read and the most memory one read added.
//   appcast_bench [--runs K]
#include "Appcast.h"
#include "Updater.h"

#include "HostileFeeds.h"
#include "PeakMemory.h"
#include "Statistics.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kCap = Updater::kMaxFeedBytes;

// Leaves rss and channel open for kFeedEnd to close. The DTD sits before the root element, the
// only place XML allows it; an empty one just leaves a blank line.
QByteArray feedOpening(const QByteArray &dtd)
{
    return "<?xml version=\"1.0\"?>\n" + dtd +
           "\n<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel>";
}

const QByteArray kFeedEnd = "</channel></rss>";

// `unit` repeated to fill the cap between opening and end.
QByteArray filled(const QByteArray &opening, const QByteArray &unit, const QByteArray &end)
{
    QByteArray xml = opening;
    // Counting the end here keeps the result within kCap, less than one unit short of it. The unit
    // must not be empty, or the size never grows and the loop does not finish.
    while (xml.size() + unit.size() + end.size() <= kCap)
        xml += unit;
    return xml + end;
}

struct Payload
{
    // Printed into the JSON as it stands, so it must hold no quote, backslash or control
    // character.
    const char *name;
    QByteArray xml;
};

std::vector<Payload> payloads()
{
    const QByteArray longEntity = hostilefeeds::longEntity();
    const QByteArray nested = hostilefeeds::nestedEntities();
    QByteArray declarations;
    // The number keeps the entity names distinct, so each pass adds a new declaration; e0 takes 95
    // bytes, 80 of them its value.
    for (int i = 0; declarations.size() < kCap - 100; ++i)
        declarations += "<!ENTITY e" + QByteArray::number(i) + " \"" + QByteArray(80, 'x') + "\">";
    return {
        {"long entity used many times in the document",
         filled(feedOpening("<!DOCTYPE rss [" + longEntity + "]>") + "<title>", "&big;",
                "</title>" + kFeedEnd)},
        {"long entity used many times in an attribute default",
         filled("<?xml version=\"1.0\"?>\n<!DOCTYPE rss [" + longEntity +
                    "<!ATTLIST rss version CDATA \"",
                "&big;", "\">]><rss/>")},
        {"nested entities used many times",
         filled(feedOpening("<!DOCTYPE rss [" + nested + "]>") + "<title>", "&l9;",
                "</title>" + kFeedEnd)},
        {"declarations alone", feedOpening("<!DOCTYPE rss [" + declarations + "]>") + kFeedEnd},
        {"one field of the whole feed", filled(feedOpening({}) + "<item><sparkle:version>1", "0",
                                               "</sparkle:version></item>" + kFeedEnd)},
        {"ordinary items",
         filled(
             feedOpening({}),
             "<item><title>Release</title><link>https://example.com/r</link>"
             "<enclosure url=\"https://example.com/c.tar.gz\" sparkle:version=\"1.2.3\"/></item>",
             kFeedEnd)},
    };
}

// Escapes quotes and backslashes and drops control characters, so a"b followed by a newline
// becomes a\"b.
std::string jsonText(const QString &text)
{
    std::string out;
    for (const char c : text.toStdString()) {
        if (c == '"' || c == '\\')
            out += '\\';
        // Without the cast, the bytes of non-ASCII UTF-8 would be negative where char is signed,
        // and would be dropped as control characters.
        if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        // atoi gives 0 for text that is not a number, so "--runs abc" ends in the usage message;
        // at least one run also means the median has a value.
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            runs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: appcast_bench [--runs K]\n");
            return 2;
        }
    }
    for (const Payload &payload : payloads()) {
        std::vector<double> millis;
        std::int64_t peakBytes = 0;
        QString error;
        for (int run = 0; run < runs; ++run) {
            // A new one for each run, made before the timer starts, so its setup stays out of the
            // time.
            const bench::PeakMemory memory;
            QElapsedTimer timer;
            timer.start();
            const Appcast feed = Appcast::parse(payload.xml, QStringLiteral("linux"));
            // Read before growthBytes() so that only the parse is timed; nanoseconds over 1e6 give
            // milliseconds.
            millis.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            // Keeps the largest growth of the runs, while the time reported is their median.
            peakBytes = std::max(peakBytes, memory.growthBytes());
            error = feed.error();
        }
        // The error is the last run's, and an empty one means the feed was accepted. It is cut to
        // 120 characters before escaping, so the cut cannot split an escape pair.
        std::printf("{\"feed\": \"%s\", \"bytes\": %lld, \"refused\": %s, \"error\": \"%s\", "
                    "\"medianMs\": %.2f, \"peakGrowthBytes\": %lld}\n",
                    payload.name, static_cast<long long>(payload.xml.size()),
                    error.isEmpty() ? "false" : "true", jsonText(error.left(120)).c_str(),
                    bench::median(millis), static_cast<long long>(peakBytes));
    }
    return 0;
}
