#include "lessonscript.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace {

constexpr double MaxMovePercent = 20;
constexpr double MaxVolatilityFactor = 20;
constexpr int MaxDurationSeconds = 24 * 3600;
constexpr qsizetype MaxFileBytes = 1024 * 1024;

// "+1.5%", "-3%", "2%": the signed number in percent.
bool parsePercent(const QString &text, double *out)
{
    static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d+(?:\\.\\d+)?)%$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    const double v = m.captured(2).toDouble();
    *out = m.captured(1) == QLatin1String("-") ? -v : v;
    return true;
}

bool parsePositiveInt(const QString &text, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v <= 0 || text.startsWith('+'))
        return false;
    *out = v;
    return true;
}

} // namespace

QString LessonError::toString() const
{
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(message) : message;
}

QTime LessonScript::parseTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
}

int LessonScript::parseDuration(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,6})([smh])$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return 0;
    const qint64 n = m.captured(1).toLongLong();
    const QChar unit = m.captured(2).at(0);
    const qint64 s = unit == 's' ? n : unit == 'm' ? n * 60 : n * 3600;
    return s > 0 && s <= MaxDurationSeconds ? int(s) : 0;
}

bool LessonScript::parse(const QString &text, const QStringList &products, LessonScript *out, QList<LessonError> *errors)
{
    LessonScript script;
    QList<LessonError> found;
    auto fail = [&found](int line, const QString &message) { found << LessonError{line, message}; };
    auto knownProduct = [&products](const QString &id) { return products.isEmpty() || products.contains(id); };

    const QStringList lines = text.split('\n');
    QTime previous;
    bool titleSeen = false, startSeen = false, speedSeen = false;
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        for (const QChar ch : line) {
            if (ch.category() == QChar::Other_Control && ch != '\t') {
                fail(lineNo, QStringLiteral("control character in the line"));
                break;
            }
        }
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        const QString head = words[0].toLower();

        if (head == QLatin1String("title")) {
            if (titleSeen)
                fail(lineNo, QStringLiteral("a second title"));
            else if (words.size() < 2)
                fail(lineNo, QStringLiteral("usage: title TEXT"));
            script.title = line.section(QRegularExpression(QStringLiteral("\\s+")), 1);
            titleSeen = true;
            continue;
        }
        if (head == QLatin1String("start")) {
            const QTime t = words.size() == 2 ? parseTime(words[1]) : QTime();
            if (startSeen)
                fail(lineNo, QStringLiteral("a second start"));
            else if (!t.isValid())
                fail(lineNo, QStringLiteral("usage: start HH:MM"));
            script.start = t;
            startSeen = true;
            continue;
        }
        if (head == QLatin1String("speed")) {
            bool ok = false;
            const double v = words.size() == 2 ? words[1].toDouble(&ok) : 0;
            if (speedSeen)
                fail(lineNo, QStringLiteral("a second speed"));
            else if (!ok || !(v > 0) || v > 10000)
                fail(lineNo, QStringLiteral("usage: speed X (more than 0, at most 10000)"));
            script.speed = v;
            speedSeen = true;
            continue;
        }
        if (head != QLatin1String("at")) {
            fail(lineNo, QStringLiteral("expected \"at HH:MM ...\", title, start or speed, not \"%1\"").arg(words[0]));
            continue;
        }
        if (words.size() < 3) {
            fail(lineNo, QStringLiteral("usage: at HH:MM COMMAND ..."));
            continue;
        }
        LessonStep step;
        step.line = lineNo;
        step.at = parseTime(words[1]);
        if (!step.at.isValid()) {
            fail(lineNo, QStringLiteral("\"%1\" is not a time of day (HH:MM or HH:MM:SS)").arg(words[1]));
            continue;
        }
        if (previous.isValid() && step.at < previous) {
            fail(lineNo, QStringLiteral("%1 is earlier than the line before (%2); steps run in order")
                             .arg(words[1], previous.toString("HH:mm:ss")));
            continue;
        }
        const QString cmd = words[2].toLower();
        const QStringList args = words.mid(3);
        // The text after the command word (and after its first argument), as typed.
        const QString rest = line.section(QRegularExpression(QStringLiteral("\\s+")), 3);
        bool ok = true;
        auto bad = [&](const QString &message) {
            fail(lineNo, message);
            ok = false;
        };
        auto needProduct = [&](const QString &id) {
            if (!knownProduct(id))
                bad(QStringLiteral("unknown product \"%1\"").arg(id));
        };

        if (cmd == QLatin1String("notice") || cmd == QLatin1String("urgent")) {
            if (args.isEmpty())
                bad(QStringLiteral("usage: %1 TEXT").arg(cmd));
            step.command = cmd + ' ' + rest;
        } else if (cmd == QLatin1String("say")) {
            if (args.size() < 2)
                bad(QStringLiteral("usage: say ADVISER TEXT"));
            step.command = cmd + ' ' + rest;
        } else if (cmd == QLatin1String("halt") || cmd == QLatin1String("resume")) {
            if (args.size() != 1)
                bad(QStringLiteral("usage: %1 PRODUCT").arg(cmd));
            else
                needProduct(args[0]);
            step.command = cmd + ' ' + rest;
        } else if (cmd == QLatin1String("price")) {
            int price = 0;
            if (args.size() != 2 || !parsePositiveInt(args[1], &price))
                bad(QStringLiteral("usage: price PRODUCT PRICE (a whole number above 0)"));
            else
                needProduct(args[0]);
            step.command = cmd + ' ' + rest;
        } else if (cmd == QLatin1String("settle") || cmd == QLatin1String("report")) {
            if (!args.isEmpty())
                bad(QStringLiteral("%1 takes no arguments").arg(cmd));
            step.command = cmd;
        } else if (cmd == QLatin1String("topup")) {
            int amount = 0;
            if (args.size() != 2 || !parsePositiveInt(args[1], &amount))
                bad(QStringLiteral("usage: topup ACCOUNT AMOUNT (a whole number above 0)"));
            step.command = cmd + ' ' + args.value(0).toUpper() + ' ' + args.value(1);
        } else if (cmd == QLatin1String("move")) {
            // move PRODUCT ±N% over DURATION
            step.kind = LessonStep::Kind::Move;
            if (args.size() != 4 || args[2].toLower() != QLatin1String("over")) {
                bad(QStringLiteral("usage: move PRODUCT +N% over DURATION"));
            } else {
                step.product = args[0];
                needProduct(args[0]);
                if (!parsePercent(args[1], &step.percent) || std::abs(step.percent) > MaxMovePercent)
                    bad(QStringLiteral("\"%1\" is not a change from -%2% to +%2%").arg(args[1], QString::number(MaxMovePercent)));
                step.seconds = parseDuration(args[3]);
                if (step.seconds <= 0)
                    bad(QStringLiteral("\"%1\" is not a duration (like 90s, 10m or 1h, at most 24h)").arg(args[3]));
            }
        } else if (cmd == QLatin1String("volatility")) {
            // volatility PRODUCT xF for DURATION
            step.kind = LessonStep::Kind::Volatility;
            if (args.size() != 4 || args[2].toLower() != QLatin1String("for")) {
                bad(QStringLiteral("usage: volatility PRODUCT xF for DURATION"));
            } else {
                step.product = args[0];
                needProduct(args[0]);
                bool num = false;
                step.factor = args[1].startsWith('x', Qt::CaseInsensitive) ? args[1].mid(1).toDouble(&num) : 0;
                if (!num || !(step.factor > 0) || step.factor > MaxVolatilityFactor)
                    bad(QStringLiteral("\"%1\" is not a factor from x0.1 to x%2").arg(args[1], QString::number(MaxVolatilityFactor)));
                else if (step.factor < 0.1)
                    bad(QStringLiteral("\"%1\" is not a factor from x0.1 to x%2").arg(args[1], QString::number(MaxVolatilityFactor)));
                step.seconds = parseDuration(args[3]);
                if (step.seconds <= 0)
                    bad(QStringLiteral("\"%1\" is not a duration (like 90s, 10m or 1h, at most 24h)").arg(args[3]));
            }
        } else if (cmd == QLatin1String("gap")) {
            step.kind = LessonStep::Kind::Gap;
            if (args.size() != 2) {
                bad(QStringLiteral("usage: gap PRODUCT +N%"));
            } else {
                step.product = args[0];
                needProduct(args[0]);
                if (!parsePercent(args[1], &step.percent) || std::abs(step.percent) > MaxMovePercent)
                    bad(QStringLiteral("\"%1\" is not a change from -%2% to +%2%").arg(args[1], QString::number(MaxMovePercent)));
            }
        } else {
            bad(QStringLiteral("unknown command \"%1\"").arg(words[2]));
        }
        if (ok) {
            previous = step.at;
            script.steps << step;
        }
    }
    if (found.isEmpty() && script.steps.isEmpty())
        fail(0, QStringLiteral("the lesson has no steps"));
    if (errors)
        *errors = found;
    if (!found.isEmpty())
        return false;
    if (out)
        *out = script;
    return true;
}

bool LessonScript::parseFile(const QString &path, const QStringList &products, LessonScript *out, QList<LessonError> *errors)
{
    auto fileError = [errors](const QString &message) {
        if (errors)
            *errors = {LessonError{0, message}};
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fileError(QStringLiteral("cannot read the lesson %1: %2").arg(path, f.errorString()));
    if (f.size() > MaxFileBytes)
        return fileError(QStringLiteral("the lesson %1 is larger than 1 MB").arg(path));
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        // Name the first line that is not UTF-8 rather than guessing a code page.
        const QList<QByteArray> lines = bytes.split('\n');
        for (int n = 0; n < lines.size(); ++n) {
            QStringDecoder probe(QStringDecoder::Utf8);
            [[maybe_unused]] const QString s = probe(lines[n]);
            if (probe.hasError()) {
                if (errors)
                    *errors = {LessonError{n + 1, QStringLiteral("not UTF-8 text")}};
                return false;
            }
        }
        return fileError(QStringLiteral("the lesson %1 is not UTF-8 text").arg(path));
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return parse(text, products, out, errors);
}
