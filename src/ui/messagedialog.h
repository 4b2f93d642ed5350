#pragma once

#include <QDialog>
#include <functional>

class QTextEdit;
class QPushButton;

// The message window: caption "訊息", a read-only black text box with white text and a
// "關閉" button. Stays on top, centred on its parent; Esc does nothing.
class MessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit MessageDialog(QWidget *parent = nullptr);

    void setMessage(const QString &text);
    QString message() const;
    QTextEdit *messageText() const { return m_messageText; }
    QPushButton *closeButton() const { return m_closeButton; }

    static constexpr int ClientWidth = 433;
    static constexpr int ClientHeight = 154;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    QTextEdit *m_messageText;
    QPushButton *m_closeButton;
};

// Shows MessageDialog modally with the text, centred on parent (the active window when null),
// and releases it afterwards.
void showMessageDialog(const QString &text, QWidget *parent = nullptr);
// Replaces the display of showMessageDialog (tests, headless runs); empty restores it.
void setMessageDialogHandler(std::function<void(const QString &)> handler);
