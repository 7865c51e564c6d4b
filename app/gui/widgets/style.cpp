#include "app/gui/widgets/style.h"

#include "app/gui/widgets/selected_cell_delegate.h"
#include "app/gui/widgets/status_label.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvane::style {

namespace {

QString declarations(const QStringList& items)
{
    return items.join(QStringLiteral("; ")) + QLatin1Char(';');
}

QString rule(const QString& selector, const QStringList& items)
{
    return selector + QStringLiteral(" { ") + declarations(items) + QStringLiteral(" }");
}

QString rules(const QStringList& items)
{
    return items.join(QLatin1Char('\n'));
}

QString colour(const char* value)
{
    return QString::fromLatin1(value);
}

QString accent_button(const char* background, const char* hover, const QString& padding, const QString& font_size,
                      bool with_disabled_rule)
{
    QStringList base{"background-color: " + colour(background), "color: " + colour(NAV_BACKGROUND),
                     QStringLiteral("font-weight: bold"), "padding: " + padding, QStringLiteral("border-radius: 4px")};
    if (!font_size.isEmpty())
        base << "font-size: " + font_size;
    QStringList sheet{rule(QStringLiteral("QPushButton"), base),
                      rule(QStringLiteral("QPushButton:hover"), {"background-color: " + colour(hover)})};
    if (with_disabled_rule)
        sheet << rule(QStringLiteral("QPushButton:disabled"),
                      {"background-color: " + colour(BORDER), "color: " + colour(MUTED_TEXT)});
    sheet << focus_frame(QStringLiteral("QPushButton"));
    return rules(sheet);
}

// The frame of a focused table turns accent, as an input's does. Every cell is drawn by the style sheet, not
// only the selected ones, so all cells keep the same padding and a selected row's text stays in place.
QString table_focus()
{
    return rules({rule(QStringLiteral("QTableWidget:focus"), {"border: 1px solid " + colour(ACCENT)}),
                  rule(QStringLiteral("QTableWidget::item"), {QStringLiteral("background-color: transparent")})});
}

} // namespace

QString secondary_button(const QString& padding)
{
    return rules({rule(QStringLiteral("QPushButton"),
                       {"background-color: " + colour(BORDER), "color: " + colour(PRIMARY_TEXT),
                        QStringLiteral("font-weight: bold"), "padding: " + padding,
                        QStringLiteral("border-radius: 4px"), QStringLiteral("border: 1px solid transparent")}),
                  rule(QStringLiteral("QPushButton:hover"), {"border: 1px solid " + colour(ACCENT)}),
                  rule(QStringLiteral("QPushButton:disabled"), {"color: " + colour(MUTED_TEXT)}),
                  focus_frame(QStringLiteral("QPushButton"))});
}

QPushButton* make_export_button(const QString& padding)
{
    QPushButton* button = make_button(QStringLiteral("Export\u2026"), QStringLiteral("btn_export"),
                                      secondary_button(padding));
    button->setToolTip(QStringLiteral("Save the table as CSV (for a spreadsheet) or JSON"));
    return button;
}

QString combo_list()
{
    // The plain list popup: the menu-like one leaves light bands above and below the list of a padded chooser.
    return rules({rule(QStringLiteral("QComboBox"), {QStringLiteral("combobox-popup: 0")}),
                  rule(QStringLiteral("QComboBox QAbstractItemView"),
                       {"border: 1px solid " + colour(BORDER), QStringLiteral("outline: none"),
                        QStringLiteral("padding: 2px")}),
                  rule(QStringLiteral("QComboBox QAbstractItemView::item"), {QStringLiteral("padding: 4px 6px")}),
                  scroll_bars()});
}

QString suggestion_list()
{
    return rules({rule(QStringLiteral("QAbstractItemView"),
                       {"background-color: " + colour(SURFACE), "color: " + colour(PRIMARY_TEXT),
                        "border: 1px solid " + colour(ACCENT), QStringLiteral("outline: none"),
                        QStringLiteral("padding: 2px")}),
                  rule(QStringLiteral("QAbstractItemView::item"), {QStringLiteral("padding: 4px 8px")}),
                  rule(QStringLiteral("QAbstractItemView::item:selected, QAbstractItemView::item:hover"),
                       {"background-color: " + colour(SELECTION), "color: " + colour(PRIMARY_TEXT)}),
                  scroll_bars()});
}

QString scroll_bars()
{
    const QString track = "background: " + colour(SURFACE);
    const QString handle = "background: " + colour(BORDER);
    const QString radius = QStringLiteral("border-radius: 5px");
    return rules({
        rule(QStringLiteral("QScrollBar:vertical"), {QStringLiteral("border: none"), track,
                                                     QStringLiteral("width: 10px"), QStringLiteral("margin: 0"), radius}),
        rule(QStringLiteral("QScrollBar:horizontal"), {QStringLiteral("border: none"), track,
                                                       QStringLiteral("height: 10px"), QStringLiteral("margin: 0"),
                                                       radius}),
        rule(QStringLiteral("QScrollBar::handle:vertical"), {handle, radius, QStringLiteral("min-height: 24px")}),
        rule(QStringLiteral("QScrollBar::handle:horizontal"), {handle, radius, QStringLiteral("min-width: 24px")}),
        rule(QStringLiteral("QScrollBar::handle:hover"), {"background: " + colour(HANDLE_HOVER)}),
        rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"),
             {QStringLiteral("border: none"), QStringLiteral("background: none"), QStringLiteral("width: 0"),
              QStringLiteral("height: 0")}),
        rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"), {QStringLiteral("background: none")}),
        rule(QStringLiteral("QAbstractScrollArea::corner"), {QStringLiteral("background: transparent")}),
    });
}

QString tool_tips()
{
    return rule(QStringLiteral("QToolTip"),
                {"color: " + colour(PRIMARY_TEXT), "background-color: " + colour(SURFACE),
                 "border: 1px solid " + colour(BORDER), QStringLiteral("padding: 4px")});
}

QString focus_frame(const QString& type)
{
    // The frame is always there, transparent, so that gaining focus moves nothing.
    return rules({rule(type, {QStringLiteral("border: 2px solid transparent")}),
                  rule(type + QStringLiteral(":focus"), {"border: 2px solid " + colour(PRIMARY_TEXT)})});
}

QString check_box()
{
    return rules({
        rule(QStringLiteral("QCheckBox"), {"color: " + colour(SECONDARY_TEXT), QStringLiteral("font-size: 13px"),
                                           QStringLiteral("spacing: 8px"), QStringLiteral("padding: 2px"),
                                           QStringLiteral("border: 1px solid transparent"),
                                           QStringLiteral("border-radius: 4px")}),
        rule(QStringLiteral("QCheckBox:focus"), {"border: 1px solid " + colour(ACCENT)}),
        rule(QStringLiteral("QCheckBox::indicator"),
             {QStringLiteral("width: 14px"), QStringLiteral("height: 14px"),
              "border: 2px solid " + colour(SECONDARY_TEXT), QStringLiteral("border-radius: 3px"),
              "background-color: " + colour(SURFACE)}),
        rule(QStringLiteral("QCheckBox::indicator:hover"), {"border: 2px solid " + colour(PRIMARY_TEXT)}),
        rule(QStringLiteral("QCheckBox::indicator:checked"),
             {"border: 2px solid " + colour(ACCENT), "background-color: " + colour(ACCENT)}),
        rule(QStringLiteral("QCheckBox:disabled"), {"color: " + colour(MUTED_TEXT)}),
    });
}

QString tabs()
{
    return rules({
        rule(QStringLiteral("QTabWidget::pane"), {QStringLiteral("border: none")}),
        rule(QStringLiteral("QTabBar::tab"),
             {QStringLiteral("background: transparent"), "color: " + colour(SECONDARY_TEXT),
              QStringLiteral("font-size: 14px"), QStringLiteral("font-weight: bold"), QStringLiteral("padding: 8px 18px"),
              QStringLiteral("border: none"), QStringLiteral("border-bottom: 2px solid transparent")}),
        rule(QStringLiteral("QTabBar::tab:hover"), {"color: " + colour(PRIMARY_TEXT)}),
        rule(QStringLiteral("QTabBar::tab:selected"),
             {"color: " + colour(ACCENT), "border-bottom: 2px solid " + colour(ACCENT)}),
        rule(QStringLiteral("QTabBar::tab:focus"), {"border: 1px solid " + colour(ACCENT)}),
        rule(QStringLiteral("QTabBar"), {"border-bottom: 1px solid " + colour(BORDER)}),
    });
}

QString spin_box()
{
    return rules({
        rule(QStringLiteral("QSpinBox"),
             {"background-color: " + colour(SURFACE), "color: " + colour(PRIMARY_TEXT), "border: 1px solid " + colour(BORDER),
              QStringLiteral("border-radius: 4px"), QStringLiteral("padding: 5px"), QStringLiteral("font-size: 14px")}),
        rule(QStringLiteral("QSpinBox:focus"), {"border: 1px solid " + colour(ACCENT)}),
        rule(QStringLiteral("QSpinBox:disabled"), {"color: " + colour(MUTED_TEXT)}),
        // A styled spin box draws its arrow buttons as bare lines; the value is typed, or stepped with Up and Down.
        rule(QStringLiteral("QSpinBox::up-button, QSpinBox::down-button"),
             {QStringLiteral("width: 0px"), QStringLiteral("border: none")}),
    });
}

QString check_list()
{
    return rules({
        rule(QStringLiteral("QTreeWidget"),
             {"background-color: " + colour(SURFACE), "color: " + colour(PRIMARY_TEXT), "border: 1px solid " + colour(BORDER),
              QStringLiteral("border-radius: 4px"), QStringLiteral("outline: none")}),
        rule(QStringLiteral("QTreeWidget:focus"), {"border: 1px solid " + colour(ACCENT)}),
        rule(QStringLiteral("QTreeWidget::item"), {QStringLiteral("padding: 4px")}),
        rule(QStringLiteral("QTreeWidget::item:selected"),
             {"background-color: " + colour(BORDER), "color: " + colour(PRIMARY_TEXT)}),
        // The indicator's room is its width alone; the border is drawn inside it, so that the text never overlaps it.
        rule(QStringLiteral("QTreeWidget::indicator"),
             {QStringLiteral("width: 10px"), QStringLiteral("height: 10px"), "border: 2px solid " + colour(SECONDARY_TEXT),
              QStringLiteral("border-radius: 3px"), "background-color: " + colour(SURFACE)}),
        rule(QStringLiteral("QTreeWidget::indicator:checked"),
             {"border: 2px solid " + colour(ACCENT), "background-color: " + colour(ACCENT)}),
        rule(QStringLiteral("QTreeWidget::indicator:disabled"),
             {"border: 2px solid " + colour(BORDER), "background-color: " + colour(BORDER)}),
        scroll_bars(),
    });
}

QString scroll_area()
{
    return rules({rule(QStringLiteral("QScrollArea"),
                       {QStringLiteral("border: none"), QStringLiteral("background-color: transparent")}),
                  scroll_bars()});
}

QString context_menu()
{
    return rules({
        rule(QStringLiteral("QMenu"), {"background-color: " + colour(SURFACE), "color: " + colour(PRIMARY_TEXT),
                                       "border: 1px solid " + colour(BORDER), QStringLiteral("padding: 4px")}),
        rule(QStringLiteral("QMenu::item"), {QStringLiteral("padding: 6px 24px 6px 12px"),
                                             QStringLiteral("background-color: transparent")}),
        rule(QStringLiteral("QMenu::item:selected"),
             {"background-color: " + colour(BORDER), "color: " + colour(PRIMARY_TEXT)}),
        rule(QStringLiteral("QMenu::separator"),
             {QStringLiteral("height: 1px"), "background-color: " + colour(BORDER), QStringLiteral("margin: 4px 8px")}),
    });
}

QString message_box()
{
    const QString button = QStringLiteral("QMessageBox QPushButton");
    return rules({
        rule(QStringLiteral("QMessageBox"), {"background-color: " + colour(WINDOW_BACKGROUND)}),
        rule(QStringLiteral("QMessageBox QLabel"),
             {"color: " + colour(PRIMARY_TEXT), QStringLiteral("background-color: transparent")}),
        rule(button, {"background-color: " + colour(ACCENT), "color: " + colour(NAV_BACKGROUND),
                      QStringLiteral("font-weight: bold"), QStringLiteral("padding: 6px 16px"),
                      QStringLiteral("border-radius: 4px"), QStringLiteral("border: 2px solid transparent"),
                      QStringLiteral("min-width: 70px")}),
        rule(button + QStringLiteral(":hover"), {"background-color: " + colour(ACCENT_HOVER)}),
        rule(button + QStringLiteral(":focus"), {"border: 2px solid " + colour(PRIMARY_TEXT)}),
    });
}

QString file_dialog()
{
    const QString fields = QStringLiteral("QFileDialog QLineEdit, QFileDialog QComboBox, QFileDialog QListView, "
                                          "QFileDialog QTreeView");
    const QString button = QStringLiteral("QFileDialog QPushButton");
    return rules({
        rule(QStringLiteral("QFileDialog"), {"background-color: " + colour(WINDOW_BACKGROUND)}),
        rule(QStringLiteral("QFileDialog QWidget"), {"color: " + colour(PRIMARY_TEXT)}),
        rule(QStringLiteral("QFileDialog QLabel"), {QStringLiteral("background-color: transparent")}),
        rule(fields, {"background-color: " + colour(SURFACE), "border: 1px solid " + colour(BORDER),
                      QStringLiteral("border-radius: 4px"), "selection-background-color: " + colour(BORDER),
                      "selection-color: " + colour(PRIMARY_TEXT)}),
        rule(QStringLiteral("QFileDialog QLineEdit"), {QStringLiteral("padding: 4px")}),
        rule(QStringLiteral("QFileDialog QLineEdit:focus, QFileDialog QComboBox:focus"),
             {"border: 1px solid " + colour(ACCENT)}),
        // The detail view's header: its empty end would show the window colour beside the list.
        rule(QStringLiteral("QFileDialog QHeaderView"), {"background-color: " + colour(SURFACE)}),
        rule(QStringLiteral("QFileDialog QHeaderView::section"),
             {"background-color: " + colour(BORDER), "color: " + colour(PRIMARY_TEXT), QStringLiteral("border: none"),
              QStringLiteral("padding: 4px")}),
        rule(button, {"background-color: " + colour(BORDER), "color: " + colour(PRIMARY_TEXT),
                      QStringLiteral("padding: 6px 16px"), QStringLiteral("border-radius: 4px"),
                      QStringLiteral("border: 1px solid transparent"), QStringLiteral("min-width: 70px")}),
        rule(button + QStringLiteral(":default"),
             {"background-color: " + colour(ACCENT), "color: " + colour(NAV_BACKGROUND),
              QStringLiteral("font-weight: bold")}),
        rule(button + QStringLiteral(":hover"), {"border: 1px solid " + colour(ACCENT_HOVER)}),
        rule(button + QStringLiteral(":disabled"), {"color: " + colour(MUTED_TEXT)}),
        rule(QStringLiteral("QFileDialog QToolButton"),
             {QStringLiteral("background-color: transparent"), QStringLiteral("border: none"),
              QStringLiteral("padding: 3px")}),
        rule(QStringLiteral("QFileDialog QToolButton:hover"), {"background-color: " + colour(BORDER)}),
        scroll_bars(),
        tool_tips(),
    });
}

QString page_title()
{
    return declarations({"color: " + colour(PRIMARY_TEXT), QStringLiteral("font-size: 28px"),
                         QStringLiteral("font-weight: bold")});
}

QString page_subtitle()
{
    return declarations({"color: " + colour(ACCENT), QStringLiteral("font-size: 14px")});
}

PageHeader add_page_header(QVBoxLayout* page_layout, const QString& title, const QString& subtitle)
{
    auto* header = new QVBoxLayout;
    PageHeader labels;
    labels.title = new QLabel(title);
    labels.title->setStyleSheet(page_title());
    header->addWidget(labels.title);
    if (!subtitle.isEmpty()) {
        labels.subtitle = new QLabel(subtitle);
        labels.subtitle->setStyleSheet(page_subtitle());
        header->addWidget(labels.subtitle);
    }
    page_layout->addLayout(header);
    return labels;
}

QString notice_banner(const QString& colour)
{
    return declarations({"color: " + colour, QStringLiteral("font-size: 13px"), QStringLiteral("font-weight: bold"),
                         "background-color: " + style::colour(BORDER), QStringLiteral("padding: 10px"),
                         QStringLiteral("border-radius: 6px")});
}

QString notice_banner(Notice notice)
{
    return notice_banner(colour(notice == Notice::warning ? RED : GREEN));
}

QLabel* add_notice_banner(QVBoxLayout* page_layout, Notice notice, const QString& text)
{
    auto* banner = new QLabel(text);
    banner->setStyleSheet(notice_banner(notice));
    // A narrow column wraps the notice rather than cutting it off.
    banner->setWordWrap(true);
    page_layout->addWidget(banner);
    return banner;
}

QString primary_button(const QString& padding, const QString& font_size, bool with_disabled_rule)
{
    return accent_button(ACCENT, ACCENT_HOVER, padding, font_size, with_disabled_rule);
}

QString stop_button(const QString& padding, const QString& font_size, bool with_disabled_rule)
{
    return accent_button(RED, RED_HOVER, padding, font_size, with_disabled_rule);
}

QString save_button(const QString& padding, const QString& font_size, bool with_disabled_rule)
{
    return accent_button(GREEN, GREEN_HOVER, padding, font_size, with_disabled_rule);
}

QString input_field(InputWidget widget, const QString& padding, const QString& min_width)
{
    const QString type = widget == InputWidget::combo_box ? QStringLiteral("QComboBox") : QStringLiteral("QLineEdit");
    QStringList base{"background-color: " + colour(SURFACE), "color: " + colour(PRIMARY_TEXT),
                     "border: 1px solid " + colour(BORDER),  QStringLiteral("border-radius: 4px"),
                     "padding: " + padding,                  QStringLiteral("font-size: 14px")};
    if (!min_width.isEmpty())
        base << "min-width: " + min_width;
    QStringList sheet{rule(type, base), rule(type + QStringLiteral(":focus"), {"border: 1px solid " + colour(ACCENT)})};
    if (widget == InputWidget::combo_box) {
        sheet << rule(QStringLiteral("QComboBox QAbstractItemView"),
                      {"background-color: " + colour(SURFACE), "color: " + colour(PRIMARY_TEXT),
                       "selection-background-color: " + colour(BORDER)});
        sheet << combo_list();
    }
    return rules(sheet);
}

QString data_table()
{
    const QString none = QStringLiteral("outline: none");
    return rules({
        rule(QStringLiteral("QTableWidget"),
             {"background-color: " + colour(SURFACE), "color: " + colour(PRIMARY_TEXT),
              "border: 1px solid " + colour(BORDER), QStringLiteral("border-radius: 4px"),
              "gridline-color: " + colour(BORDER), none}),
        rule(QStringLiteral("QTableWidget:focus"), {none}),
        rule(QStringLiteral("QHeaderView::section"),
             {"background-color: " + colour(BORDER), "color: " + colour(PRIMARY_TEXT), QStringLiteral("padding: 8px"),
              QStringLiteral("border: none"), QStringLiteral("font-weight: bold")}),
        rule(QStringLiteral("QTableWidget::item"), {QStringLiteral("padding: 8px"), none}),
        rule(QStringLiteral("QTableWidget::item:focus"), {none}),
        rule(QStringLiteral("QTableWidget::item:selected"),
             {"background-color: " + colour(SELECTION), "color: " + colour(PRIMARY_TEXT), none}),
        table_focus(),
        scroll_bars(),
        tool_tips(),
    });
}

void apply_data_table(QTableWidget* table)
{
    table->setStyleSheet(data_table());
    table->setItemDelegate(new SelectedCellDelegate(table));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected, to copy or delete them together.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QString compact_table()
{
    const QString none = QStringLiteral("outline: none");
    return rules({
        rule(QStringLiteral("QTableWidget"),
             {"background-color: " + colour(WINDOW_BACKGROUND), "color: " + colour(PRIMARY_TEXT),
              "border: 1px solid " + colour(BORDER), QStringLiteral("border-radius: 4px"),
              "gridline-color: " + colour(BORDER), none}),
        rule(QStringLiteral("QHeaderView::section"),
             {"background-color: " + colour(BORDER), "color: " + colour(PRIMARY_TEXT), QStringLiteral("padding: 4px"),
              QStringLiteral("border: none"), QStringLiteral("font-weight: bold"), QStringLiteral("font-size: 11px")}),
        rule(QStringLiteral("QTableWidget::item"),
             {QStringLiteral("padding: 4px"), QStringLiteral("font-size: 11px"), none}),
        table_focus(),
        scroll_bars(),
        tool_tips(),
    });
}

void apply_compact_table(QTableWidget* table)
{
    table->setStyleSheet(compact_table());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->verticalHeader()->hide();
    table->setMaximumHeight(COMPACT_TABLE_MAX_HEIGHT);
}

QString details_panel(const QString& background, const QString& radius, const QStringList& label_declarations)
{
    QStringList sheet{rule(QStringLiteral("QFrame"), {"background-color: " + background,
                                                      "border: 1px solid " + colour(BORDER), "border-radius: " + radius})};
    if (!label_declarations.isEmpty())
        sheet << rule(QStringLiteral("QLabel"), label_declarations);
    sheet << tool_tips();
    return rules(sheet);
}

QString status_line()
{
    return declarations({"color: " + colour(SECONDARY_TEXT), QStringLiteral("font-size: 13px")});
}

QLabel* make_status_line()
{
    auto* label = new StatusLabel(QStringLiteral("Ready"));
    label->setStyleSheet(status_line());
    return label;
}

QString caption(bool inside_frame)
{
    QStringList items{"color: " + colour(PRIMARY_TEXT), QStringLiteral("font-weight: bold")};
    if (inside_frame)
        items << QStringLiteral("border: none");
    return declarations(items);
}

QLabel* make_caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(caption());
    return label;
}

QPushButton* make_button(const QString& text, const QString& object_name, const QString& sheet)
{
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    button->setStyleSheet(sheet);
    return button;
}

QCheckBox* make_check_box(const QString& text, const QString& object_name)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(object_name);
    box->setStyleSheet(check_box());
    return box;
}

QString splitter_handle()
{
    return rule(QStringLiteral("QSplitter::handle"), {QStringLiteral("background-color: transparent")});
}

void apply_details_splitter(QSplitter* splitter)
{
    splitter->setHandleWidth(10);
    splitter->setStyleSheet(splitter_handle());
    splitter->setStretchFactor(0, 7);
    splitter->setStretchFactor(1, 3);
}

} // namespace orvane::style
