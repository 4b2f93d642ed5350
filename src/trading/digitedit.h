#pragma once

#include <QLineEdit>

// Number field of the order bar and the dialogs: of the keys that type a character only the digits
// 0-9 are accepted; backspace and the usual editing keys work. value() reads the text clamped to the field's range; an empty text
// reads as the minimum.
class DigitEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DigitEdit(int maxDigits, int minimum, int maximum, QWidget *parent = nullptr);

    int value() const;
    void setValue(int v);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    void setMaximum(int m);
    // The text typed, without clamping (empty text: −1).
    int rawValue() const;
    // Text to put back when the field is left empty (none when unset).
    void setEmptyFallback(int v) { m_fallback = v; }

signals:
    void focusLeft();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    bool isEditingKey(QKeyEvent *e) const;

    int m_min;
    int m_max;
    int m_fallback = -1;
};
