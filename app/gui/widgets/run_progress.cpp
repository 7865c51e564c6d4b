#include "app/gui/widgets/run_progress.h"

#include "app/gui/widgets/style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>

#include <algorithm>

namespace orvane {

namespace {

constexpr int BAR_WIDTH = 180;
constexpr int BAR_HEIGHT = 8;

} // namespace

RunProgress::RunProgress(QString answered_word, QWidget* parent)
    : QWidget(parent), answered_word_(std::move(answered_word))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("run_progress_bar"));
    bar_->setTextVisible(false);
    bar_->setFixedSize(BAR_WIDTH, BAR_HEIGHT);
    bar_->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 4px; }"
                       "QProgressBar::chunk { background-color: %2; border-radius: 4px; }")
            .arg(QLatin1String(style::BORDER), QLatin1String(style::ACCENT)));
    counts_ = new QLabel;
    counts_->setObjectName(QStringLiteral("run_progress_counts"));
    counts_->setTextFormat(Qt::PlainText);
    counts_->setStyleSheet(style::status_line());
    layout->addWidget(bar_);
    layout->addWidget(counts_);
    layout->addStretch();
    hide();
}

void RunProgress::start()
{
    // A busy bar until the first counts arrive.
    bar_->setRange(0, 0);
    counts_->clear();
    counts_->setMinimumWidth(0);
    show();
}

void RunProgress::update_counts(int done, int total, int answered)
{
    bar_->setRange(0, std::max(total, 1));
    bar_->setValue(std::clamp(done, 0, std::max(total, 1)));
    counts_->setText(format_counts(done, total, answered));
    // Room for the widest counts of this run from the start, so the text is never cut and never jumps.
    counts_->ensurePolished();
    const int widest = counts_->fontMetrics().horizontalAdvance(format_counts(total, total, total));
    if (counts_->minimumWidth() < widest)
        counts_->setMinimumWidth(widest);
}

QString RunProgress::format_counts(int done, int total, int answered) const
{
    const QLocale locale;
    return QStringLiteral("%1 / %2 \u00b7 %3 %4")
        .arg(locale.toString(done), locale.toString(total), locale.toString(answered), answered_word_);
}

void RunProgress::finish()
{
    hide();
}

QString RunProgress::counts_text() const
{
    return counts_->text();
}

QHBoxLayout* status_row(QLabel* status_line, RunProgress* progress)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(status_line, 1);
    row->addWidget(progress);
    return row;
}

} // namespace orvane
