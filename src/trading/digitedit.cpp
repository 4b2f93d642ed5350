#include "trading/digitedit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>

DigitEdit::DigitEdit(int maxDigits, int minimum, int maximum, QWidget *parent)
    : QLineEdit(parent), m_min(minimum), m_max(maximum)
{
    setMaxLength(maxDigits);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

int DigitEdit::rawValue() const
{
    bool ok = false;
    const int v = text().toInt(&ok);
    return ok ? v : -1;
}

int DigitEdit::value() const
{
    const int v = rawValue();
    if (v < 0)
        return m_min;
    return std::clamp(v, m_min, std::max(m_min, m_max));
}

void DigitEdit::setValue(int v)
{
    setText(QString::number(std::clamp(v, m_min, std::max(m_min, m_max))));
}

void DigitEdit::setMaximum(int m)
{
    m_max = m;
    if (rawValue() > m_max)
        setValue(m_max);
}

void DigitEdit::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    if ((k >= Qt::Key_0 && k <= Qt::Key_9 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        || k == Qt::Key_Backspace || isEditingKey(e)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->accept(); // dropped
}

// Keys that type no character still edit as in any text field (cursor moves, Delete, select all,
// copy, cut); pasting is allowed only for digits that fit.
bool DigitEdit::isEditingKey(QKeyEvent *e) const
{
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    if (e->matches(QKeySequence::SelectAll) || e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut)
        || e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo))
        return true;
    if (e->matches(QKeySequence::Paste)) {
        const QString pasted = QGuiApplication::clipboard()->text();
        if (pasted.isEmpty())
            return false;
        for (const QChar c : pasted)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    }
    return false;
}

void DigitEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (m_fallback >= 0 && text().trimmed().isEmpty())
        setValue(m_fallback);
    else if (rawValue() > m_max)
        setValue(m_max);
    emit focusLeft();
}
