/*
 * Converts the catalogue's string lists, maps of string lists, prices, strings and integers to
 * compact JSON text and back. Writers append straight into a QString, with the object shapes
 * sharing one template that takes a size estimate and a value writer. Readers create a short-lived
 * Parser over the caller's text and give it a lambda that reads one value, so syntax, whitespace
 * and left-over text are handled in one place. Bad input ends in an AppError naming the preference
 * key and the position reached. The two sides must stay in step: the quoted "null" for a missing
 * price and the escaped lone surrogates are both undone on reading.
 */
#include "catalogue_json.h"

#include "common/app_error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace CatalogueJson
{
namespace
{

// Copies runs of ordinary characters in one append and breaks the run only at a character that
// needs escaping. With a"b the run a is flushed, then \" is added, and b goes out with the last
// flush.
void appendEscaped(QString& out, const QString& s)
{
    out.append(QLatin1Char('"'));
    const QChar* p = s.constData();
    const qsizetype n = s.size();
    qsizetype plainFrom = 0;
    auto flush = [&](qsizetype upTo) {
        if (upTo > plainFrom)
            out.append(p + plainFrom, upTo - plainFrom);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        const char* esc = nullptr;
        bool hex = false;
        switch (c) {
        case u'"':
            esc = "\\\"";
            break;
        case u'\\':
            esc = "\\\\";
            break;
        case u'\b':
            esc = "\\b";
            break;
        case u'\f':
            esc = "\\f";
            break;
        case u'\n':
            esc = "\\n";
            break;
        case u'\r':
            esc = "\\r";
            break;
        case u'\t':
            esc = "\\t";
            break;
        default:
            if (c < 0x20) {
                hex = true;
            } else if (QChar::isHighSurrogate(c)) {
                // A well-formed pair passes through; a lone half is escaped
                // so the text stays valid UTF-8 once stored.
                if (i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
                    // Steps over the low half too, so the pair stays in the pending run and is
                    // copied unchanged.
                    ++i;
                    continue;
                }
                hex = true;
            } else if (QChar::isLowSurrogate(c)) {
                hex = true;
            }
        }
        if (!esc && !hex)
            continue;
        flush(i);
        if (esc)
            out.append(QLatin1String(esc));
        else
            out.append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')));
        // The next run starts after the escaped character, which would otherwise appear twice.
        plainFrom = i + 1;
    }
    // Writes the tail after the last escape, or the whole text when nothing needed one.
    flush(n);
    out.append(QLatin1Char('"'));
}

// Writes the price's text into buf (at least 64 bytes); returns its length.
qsizetype priceChars(char* buf, double price)
{
    const double a = std::fabs(price);
    // Zero is tested on its own because it lies below 1e-6 and would otherwise come out in
    // scientific form.
    const bool fixed = a == 0.0 || (a >= 1e-6 && a < 1e21);
    // With no precision given, to_chars yields the shortest digits that read back as the same
    // double, whatever the locale. Stopping at 60 leaves room for the ".0" added below.
    auto r = std::to_chars(buf, buf + 60, price, fixed ? std::chars_format::fixed : std::chars_format::scientific);
    char* end = r.ptr;
    if (fixed) {
        // A whole price keeps a decimal part: 12 becomes "12.0", while 12.5 is left alone.
        if (std::find(buf, end, '.') == end) {
            *end++ = '.';
            *end++ = '0';
        }
        return end - buf;
    }
    // "1e+07" -> "1e+7": no leading zeros in the exponent.
    char* e = std::find(buf, end, 'e');
    // Skips the 'e' and the exponent's sign, which to_chars always writes. For 0.0000001 the text
    // is "1e-07", digits points at "07", and the result is "1e-7".
    char* digits = e + 2;
    char* firstNonZero = digits;
    // Stopping one short of the end keeps at least one exponent digit.
    while (firstNonZero < end - 1 && *firstNonZero == '0')
        ++firstNonZero;
    end = std::copy(firstNonZero, end, digits);
    return end - buf;
}

void appendInteger(QString& out, qint64 v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(QLatin1String(buf, r.ptr - buf));
}

// sizeOf only estimates a value's length for the reservation, so a low guess costs a reallocation
// and not correctness. The 4 added per entry covers two quotes, the colon and the comma; escapes
// are not counted. An empty map gives "{}".
template <typename V, typename S, typename F> QString writeObject(const OrderedMap<V>& map, S sizeOf, F writeValue)
{
    QString out;
    // Sized from the keys up front: growing a multi-megabyte buffer step by
    // step costs more than writing it.
    qsizetype capacity = 2;
    for (const auto& e : map)
        capacity += e.key().size() + 4 + sizeOf(e.value());
    out.reserve(capacity);
    out.append(QLatin1Char('{'));
    bool first = true;
    for (const auto& e : map) {
        if (!first)
            out.append(QLatin1Char(','));
        first = false;
        appendEscaped(out, e.key());
        out.append(QLatin1Char(':'));
        writeValue(out, e.value());
    }
    out.append(QLatin1Char('}'));
    return out;
}

// Two brackets, plus two quotes and a comma per text: ["ab","c"] is estimated at 2 + 5 + 4 = 11
// characters and takes 10.
qsizetype listSize(const QStringList& list)
{
    qsizetype n = 2;
    for (const QString& s : list)
        n += s.size() + 3;
    return n;
}

void appendStringList(QString& out, const QStringList& list)
{
    out.append(QLatin1Char('['));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            out.append(QLatin1Char(','));
        appendEscaped(out, list.at(i));
    }
    out.append(QLatin1Char(']'));
}

// The two-argument arg() replaces both places at once, so a "%2" inside the key is not taken for a
// placeholder.
AppError shapeError(const QString& key, const QString& why)
{
    return AppError(QStringLiteral("Formato non valido per \"%1\": %2").arg(key, why));
}

// A reader for exactly the five stored shapes, working on the UTF-16 text as
// it comes from the store: no generic JSON tree and no UTF-8 round trip, which
// keeps a 20,000-item catalogue well inside its start-up budget.
class Parser
{
public:
    // Keeps a reference to the key and pointers into the text, so both must outlive the parser.
    Parser(const QString& key, const QString& text)
        : m_key(key)
        , m_p(text.constData())
        , m_end(m_p + text.size())
        , m_begin(m_p)
    {
    }

    QStringList stringList()
    {
        QStringList out;
        array([&] { out.append(string()); });
        finish();
        return out;
    }

    // For the outermost value only, since it ends with finish(). readValue must consume exactly
    // one value and leave the cursor just after it. A trailing comma fails, because a name has to
    // follow it.
    template <typename V, typename F> OrderedMap<V> object(F readValue)
    {
        OrderedMap<V> out;
        expect(u'{');
        if (!peekIs(u'}')) {
            do {
                QString name = string();
                expect(u':');
                out.insert(name, readValue());
            } while (accept(u','));
        }
        expect(u'}');
        finish();
        return out;
    }

    // Does not call finish(), so it can be nested inside an object; stringList() makes that call
    // itself.
    template <typename F> void array(F readItem)
    {
        expect(u'[');
        if (!peekIs(u']')) {
            do
                readItem();
            while (accept(u','));
        }
        expect(u']');
    }

    QString string()
    {
        expect(u'"');
        const QChar* start = m_p;
        // Fast path: a text without escapes is copied in one go. Anything else stops the scan, and
        // the loop below continues from there with the part already read.
        while (m_p < m_end && m_p->unicode() != u'"' && m_p->unicode() != u'\\' && m_p->unicode() >= 0x20)
            ++m_p;
        if (m_p < m_end && m_p->unicode() == u'"') {
            ++m_p;
            return QString(start, m_p - 1 - start);
        }
        QString out(start, m_p - start);
        while (true) {
            if (m_p >= m_end)
                fail(QStringLiteral("testo non chiuso"));
            const char16_t c = (m_p++)->unicode();
            if (c == u'"')
                return out;
            if (c < 0x20)
                fail(QStringLiteral("carattere di controllo nel testo"));
            if (c != u'\\') {
                out.append(QChar(c));
                continue;
            }
            if (m_p >= m_end)
                fail(QStringLiteral("testo non chiuso"));
            switch ((m_p++)->unicode()) {
            case u'"':
                out.append(QLatin1Char('"'));
                break;
            case u'\\':
                out.append(QLatin1Char('\\'));
                break;
            case u'/':
                out.append(QLatin1Char('/'));
                break;
            case u'b':
                out.append(QLatin1Char('\b'));
                break;
            case u'f':
                out.append(QLatin1Char('\f'));
                break;
            case u'n':
                out.append(QLatin1Char('\n'));
                break;
            case u'r':
                out.append(QLatin1Char('\r'));
                break;
            case u't':
                out.append(QLatin1Char('\t'));
                break;
            case u'u': {
                char16_t code = 0;
                for (int i = 0; i < 4; ++i) {
                    if (m_p >= m_end)
                        fail(QStringLiteral("sequenza \\u incompleta"));
                    code = char16_t(code * 16 + hexDigit((m_p++)->unicode()));
                }
                // Code units are appended one by one, so a surrogate pair written as two escapes
                // joins up again and a lone half comes back as it was stored.
                out.append(QChar(code));
                break;
            }
            default:
                fail(QStringLiteral("sequenza di escape non valida"));
            }
        }
    }

    // A JSON number: an integer when it has neither fraction nor exponent.
    struct Number {
        bool integer = true;
        // Whether the value fits a qint64; stays false for a number that is not an integer.
        bool fits = false;
        // False when the value is beyond what a double holds (1e400, 1e-400).
        bool inRange = false;
        qint64 whole = 0;
        double real = 0.0;
    };
    // Checks the JSON grammar while copying the characters to a plain buffer, because from_chars
    // needs char input. Both conversions are tried where they apply, and the caller decides which
    // result it accepts.
    Number number()
    {
        skipSpace();
        char buf[64];
        int n = 0;
        Number out;
        const QChar* start = m_p;
        auto take = [&] { buf[n++] = char((m_p++)->unicode()); };
        auto digits = [&] {
            const QChar* from = m_p;
            // The limit of 60 leaves space in buf for the point, exponent letter and sign that may
            // still be taken.
            while (m_p < m_end && m_p->unicode() >= u'0' && m_p->unicode() <= u'9' && n < 60)
                take();
            return m_p - from;
        };
        if (m_p < m_end && m_p->unicode() == u'-')
            take();
        // A leading zero stands alone, as JSON requires: in 007 only the first 0 is taken and the
        // caller then fails on the next one.
        if (m_p < m_end && m_p->unicode() == u'0')
            take();
        else if (digits() == 0)
            fail(m_p == start ? QStringLiteral("valore inatteso") : QStringLiteral("numero non valido"));
        if (m_p < m_end && m_p->unicode() == u'.') {
            out.integer = false;
            take();
            if (digits() == 0)
                fail(QStringLiteral("numero non valido"));
        }
        if (m_p < m_end && (m_p->unicode() == u'e' || m_p->unicode() == u'E')) {
            out.integer = false;
            take();
            if (m_p < m_end && (m_p->unicode() == u'+' || m_p->unicode() == u'-'))
                take();
            if (digits() == 0)
                fail(QStringLiteral("numero non valido"));
        }
        // A digit run may have been cut at the limit, so a number that reaches it is refused
        // instead of being read short.
        if (n >= 60)
            fail(QStringLiteral("numero troppo lungo"));
        if (out.integer)
            out.fits = std::from_chars(buf, buf + n, out.whole).ec == std::errc();
        out.inRange = std::from_chars(buf, buf + n, out.real).ec == std::errc();
        return out;
    }

    bool peekString()
    {
        skipSpace();
        return m_p < m_end && m_p->unicode() == u'"';
    }

    // The position counts UTF-16 units from 0. For ["a" "b"] the error reports position 5, the
    // second text's opening quote.
    [[noreturn]] void fail(const QString& why) const
    {
        throw shapeError(m_key, QStringLiteral("%1 (posizione %2)").arg(why).arg(m_p - m_begin));
    }

private:
    int hexDigit(char16_t c) const
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        fail(QStringLiteral("sequenza \\u non valida"));
    }
    void skipSpace()
    {
        while (m_p < m_end
            && (m_p->unicode() == u' ' || m_p->unicode() == u'\n' || m_p->unicode() == u'\r'
                || m_p->unicode() == u'\t'))
            ++m_p;
    }
    bool peekIs(char16_t c)
    {
        skipSpace();
        return m_p < m_end && m_p->unicode() == c;
    }
    // Whitespace is skipped even when the character does not match, so a later error points at the
    // offending character.
    bool accept(char16_t c)
    {
        if (!peekIs(c))
            return false;
        ++m_p;
        return true;
    }
    void expect(char16_t c)
    {
        if (!accept(c))
            fail(m_p >= m_end ? QStringLiteral("testo troncato") : QStringLiteral("atteso '%1'").arg(QChar(c)));
    }
    // Only whitespace may follow the outermost value.
    void finish()
    {
        skipSpace();
        if (m_p != m_end)
            fail(QStringLiteral("testo in eccesso"));
    }

    const QString& m_key;
    // Must stay declared before m_end and m_begin, which are initialised from it.
    const QChar* m_p;
    const QChar* m_end;
    const QChar* m_begin;
};

} // namespace

QString priceText(double price)
{
    char buf[64];
    return QString::fromLatin1(buf, priceChars(buf, price));
}

QString writeStringList(const QStringList& list)
{
    QString out;
    out.reserve(listSize(list));
    appendStringList(out, list);
    return out;
}

QString writeStringLists(const OrderedMap<QStringList>& map)
{
    return writeObject(map, listSize, appendStringList);
}

static void appendPrice(QString& out, const Price& p)
{
    // Infinity and NaN have no JSON number and no exponent for priceChars to tidy, so they are
    // stored like a missing price and read back as one.
    if (!p || !std::isfinite(*p)) {
        out.append(QLatin1String("\"null\""));
        return;
    }
    char buf[64];
    out.append(QLatin1String(buf, priceChars(buf, *p)));
}

QString writePrices(const OrderedMap<Price>& map)
{
    return writeObject(
        map, [](const Price&) { return 24; }, appendPrice);
}

QString writeString(const QString& text)
{
    QString out;
    appendEscaped(out, text);
    return out;
}

QString writePrice(Price price)
{
    QString out;
    appendPrice(out, price);
    return out;
}

QString writeStrings(const OrderedMap<QString>& map)
{
    return writeObject(
        map, [](const QString& v) { return v.size() + 2; }, appendEscaped);
}

QString writeIntegers(const OrderedMap<qint64>& map)
{
    return writeObject(
        map, [](qint64) { return 20; }, appendInteger);
}

QStringList readStringList(const QString& key, const QString& text)
{
    return Parser(key, text).stringList();
}

OrderedMap<QStringList> readStringLists(const QString& key, const QString& text)
{
    Parser p(key, text);
    return p.object<QStringList>([&] {
        QStringList items;
        p.array([&] { items.append(p.string()); });
        return items;
    });
}

// Accepts a number, with or without a fraction, or the quoted text "null" for a missing price. A
// bare null is refused by number().
OrderedMap<Price> readPrices(const QString& key, const QString& text)
{
    Parser p(key, text);
    return p.object<Price>([&]() -> Price {
        if (p.peekString()) {
            if (p.string() != QLatin1String("null"))
                p.fail(QStringLiteral("prezzo non numerico"));
            return std::nullopt;
        }
        const auto n = p.number();
        // Beyond a double the value would read as infinity or zero: neither
        // is the price that was meant.
        if (!n.inRange)
            p.fail(QStringLiteral("prezzo fuori intervallo"));
        return n.real;
    });
}

OrderedMap<QString> readStrings(const QString& key, const QString& text)
{
    Parser p(key, text);
    return p.object<QString>([&] { return p.string(); });
}

// The form decides, not the value: 5 is accepted, 5.0 and 5e0 are refused.
OrderedMap<qint64> readIntegers(const QString& key, const QString& text)
{
    Parser p(key, text);
    return p.object<qint64>([&] {
        const auto n = p.number();
        // Tested before fits, which is also false for a fraction and would give the wrong reason.
        if (!n.integer)
            p.fail(QStringLiteral("numero non intero"));
        if (!n.fits)
            p.fail(QStringLiteral("intero fuori intervallo"));
        return n.whole;
    });
}

} // namespace CatalogueJson
