#pragma once

#include <QDialog>

// "軟體使用條款": the read-only terms of use, six numbered sections.
class TermsOfUseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TermsOfUseDialog(QWidget *parent = nullptr);

    // The text shown: the heading, then the six sections.
    static QString termsText();
};
