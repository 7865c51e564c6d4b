#pragma once

#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTableWidget;
class QVBoxLayout;

// The recurring looks of the dark theme. Every widget gets its look from a style sheet set on itself
// (there is no application-wide style sheet), so each recipe yields the exact text to set on a widget.
// Rules read "Selector { a: 1; b: 2; }", one per line; a sheet without selectors reads "a: 1; b: 2;".
namespace orvane::style {

// The palette: every colour the style sheets use.
inline constexpr const char* NAV_BACKGROUND = "#11111b";     // navigation column; text on accent buttons
inline constexpr const char* WINDOW_BACKGROUND = "#181825";  // window and pages; compact tables
inline constexpr const char* SURFACE = "#1e1e2e";            // inputs, tables, panels, cards
inline constexpr const char* BORDER = "#313244";             // borders, grid lines, header sections, selection
inline constexpr const char* HANDLE_HOVER = "#45475a";       // scroll bar handle under the mouse
inline constexpr const char* MUTED_TEXT = "#6c7086";         // disabled buttons, empty-section hints
inline constexpr const char* SECONDARY_TEXT = "#a6adc8";     // status lines, descriptions, panel labels
inline constexpr const char* PRIMARY_TEXT = "#cdd6f4";       // titles, table and input text
inline constexpr const char* ACCENT = "#89b4fa";             // subtitles, primary buttons, focus borders
inline constexpr const char* ACCENT_HOVER = "#b4befe";
inline constexpr const char* RED = "#f38ba8";                // stop buttons, warnings, confidence "Low"
inline constexpr const char* RED_HOVER = "#eba0ac";
inline constexpr const char* GREEN = "#a6e3a1";              // save buttons, information, confidence "High"
inline constexpr const char* GREEN_HOVER = "#94e2d5";
inline constexpr const char* YELLOW = "#f9e2af";             // confidence "Medium"
// The selected rows of a results table: a band that stands out from the rows around it (the border colour was too
// close to them), with the accent as a mark at the row's start.
inline constexpr const char* SELECTION = "#34416a";

// A page's outer margins and the gap between its blocks.
inline constexpr int PAGE_MARGIN = 30;
inline constexpr int PAGE_SPACING = 20;

// The signs that open banner texts (each followed by a blank in the text).
inline const QString WARNING_SIGN = QStringLiteral("\u26A0\uFE0F");
inline const QString INFO_SIGN = QStringLiteral("\u2139\uFE0F");

// Page header: a 28px bold title over an accent subtitle.
QString page_title();
QString page_subtitle();

struct PageHeader {
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr; // null when the header has no subtitle
};

// Adds the header as the next block of a page: both labels in a vertical layout of their own.
PageHeader add_page_header(QVBoxLayout* page_layout, const QString& title, const QString& subtitle = {});

// Notice banner: a bold 13px line on a rounded #313244 band, red for warnings, green for information.
enum class Notice { warning, information };
QString notice_banner(const QString& colour);
QString notice_banner(Notice notice);
QLabel* add_notice_banner(QVBoxLayout* page_layout, Notice notice, const QString& text);

// Accent-coloured push buttons. Padding is e.g. "10px 20px"; an empty font size leaves the declaration out;
// the disabled rule is left out only on buttons that are never disabled.
QString primary_button(const QString& padding, const QString& font_size = {}, bool with_disabled_rule = true);
QString stop_button(const QString& padding, const QString& font_size = {}, bool with_disabled_rule = true);
QString save_button(const QString& padding, const QString& font_size = {}, bool with_disabled_rule = true);

// A quieter button for actions beside a table (Export…): surface-coloured, accent border under the mouse.
QString secondary_button(const QString& padding);
// The "Export…" button of a results table, named btn_export.
QPushButton* make_export_button(const QString& padding);

// Single-line text field or drop-down chooser; an empty minimum width leaves the declaration out.
enum class InputWidget { line_edit, combo_box };
QString input_field(InputWidget widget, const QString& padding, const QString& min_width = {});

// A page's main results table; the applier also makes it read-only with single whole-row selection.
QString data_table();
void apply_data_table(QTableWidget* table);

// The small sub-table of a details panel; the applier also makes it read-only without selection,
// hides its row header and caps its height at 150px.
QString compact_table();
void apply_compact_table(QTableWidget* table);
inline constexpr int COMPACT_TABLE_MAX_HEIGHT = 150;

// The frame that shows the selected row. Labels are frames too, so every label inside sets "border: none".
QString details_panel(const QString& background, const QString& radius, const QStringList& label_declarations = {});

// The one-line status label under a tool page's controls; its first text is "Ready".
QString status_line();
QLabel* make_status_line();

// A bold caption above an input; inside a framed panel it also drops the frame border.
QString caption(bool inside_frame = false);
QLabel* make_caption(const QString& text);

// Controls named for tests and styled with the given recipe.
QPushButton* make_button(const QString& text, const QString& object_name, const QString& sheet);
QCheckBox* make_check_box(const QString& text, const QString& object_name);

// Rules for the parts that the recipes above leave to the toolkit (scroll bars, tool tips, focus frames,
// check-box indicators, drop-down list frames). The recipes append them after their own rules, so every widget
// still carries its whole look itself and the recipes' own declarations stay as they are.
QString scroll_bars();
QString tool_tips();
// A chooser's open list: a thin themed frame, padded entries, no dotted focus.
QString combo_list();
// A field's list of suggestions (the subnet field's own networks): the surface colour in an accent frame.
QString suggestion_list();
QString focus_frame(const QString& type);

// A check box in the status-line look, with an indicator that can be seen and a focus frame.
QString check_box();

// A number field in the input-field look (the monitor editor's interval, port and thresholds).
QString spin_box();
// A page's tabs: flat, the chosen one underlined in the accent.
QString tabs();

// A list of checkable items in groups (the inventory chooser): the table's colours, check boxes that can be seen.
QString check_list();

// A frameless, transparent scroll area around a details panel, with themed scroll bars.
QString scroll_area();

// The save dialog of an export (Qt's own, where the desktop offers none): primary text on the window background,
// fields and lists on the surface colour, the default button in the accent colour.
QString file_dialog();

// A message box: primary text on the window background, accent buttons.
// A row's menu: the window's background would reach it, but no text colour.
QString context_menu();
QString message_box();

// The table/details splitter: a 10px transparent handle, stretch 7 for the table and 3 for the panel
// (call it once both sides are in the splitter).
QString splitter_handle();
void apply_details_splitter(QSplitter* splitter);

} // namespace orvane::style
