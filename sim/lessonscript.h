#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

// One timed line of a lesson: a console command, or a market move on one product.
struct LessonStep
{
    enum class Kind { Command, Move, Volatility, Gap };

    int line = 0;
    QTime at;
    Kind kind = Kind::Command;
    QString command;      // Command: the console line to run ("notice 開盤了")
    QString product;      // Move, Volatility, Gap
    double percent = 0;   // Move, Gap: signed change in percent
    int seconds = 0;      // Move: over how long; Volatility: for how long
    double factor = 1;    // Volatility: multiplier of the walk's volatility
};

struct LessonError
{
    int line = 0; // 0: the file as a whole
    QString message;
    QString toString() const;
};

// A lesson file: a title, an optional start time and clock speed, and steps on the market clock.
// Parsing is all or nothing: any bad line makes the whole file invalid, so nothing half-runs.
class LessonScript
{
public:
    QString title;
    QTime start;          // invalid: the clock starts as configured
    double speed = 0;     // 0: the configured clock speed
    QList<LessonStep> steps;

    // products: the ids a move or a product command may name; empty accepts any id.
    static bool parse(const QString &text, const QStringList &products, LessonScript *out, QList<LessonError> *errors);
    static bool parseFile(const QString &path, const QStringList &products, LessonScript *out, QList<LessonError> *errors);

    // "10:30" or "10:30:15".
    static QTime parseTime(const QString &text);
    // "120s", "10m", "1h"; 0 when malformed.
    static int parseDuration(const QString &text);
};
