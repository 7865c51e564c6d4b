#include "app/gui/sentrova/heartbeat_strip.h"
#include "app/gui/widgets/placeholder_tint.h"
#include "app/gui/widgets/style.h"

#include "app/gui/widgets/table_cells.h"

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QImage>
#include <QRegularExpression>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvane {
namespace {

struct RecipeCase {
    const char* name;
    QString actual;
    QString expected;
};

// Each recipe with the parameters the pages use, against the full text it must yield: the recipe's own rules
// word for word, then the rules added for the parts it leaves to the toolkit.
std::vector<RecipeCase> recipe_cases()
{
    const QString BUTTON_FOCUS = "QPushButton { border: 2px solid transparent; }\n"
                                 "QPushButton:focus { border: 2px solid #cdd6f4; }";
    using style::InputWidget;
    return {
        {"page title", style::page_title(), "color: #cdd6f4; font-size: 28px; font-weight: bold;"},
        {"page subtitle", style::page_subtitle(), "color: #89b4fa; font-size: 14px;"},
        {"warning banner", style::notice_banner(style::Notice::warning),
         "color: #f38ba8; font-size: 13px; font-weight: bold; background-color: #313244; padding: 10px; "
         "border-radius: 6px;"},
        {"information banner", style::notice_banner(style::Notice::information),
         "color: #a6e3a1; font-size: 13px; font-weight: bold; background-color: #313244; padding: 10px; "
         "border-radius: 6px;"},
        {"primary button", style::primary_button("10px 20px"),
         "QPushButton { background-color: #89b4fa; color: #11111b; font-weight: bold; padding: 10px 20px; "
         "border-radius: 4px; }\n"
         "QPushButton:hover { background-color: #b4befe; }\n"
         "QPushButton:disabled { background-color: #313244; color: #6c7086; }\n" + BUTTON_FOCUS},
        {"stop button with font size", style::stop_button("8px 20px", "14px"),
         "QPushButton { background-color: #f38ba8; color: #11111b; font-weight: bold; padding: 8px 20px; "
         "border-radius: 4px; font-size: 14px; }\n"
         "QPushButton:hover { background-color: #eba0ac; }\n"
         "QPushButton:disabled { background-color: #313244; color: #6c7086; }\n" + BUTTON_FOCUS},
        {"save button never disabled", style::save_button("8px 20px", "14px", false),
         "QPushButton { background-color: #a6e3a1; color: #11111b; font-weight: bold; padding: 8px 20px; "
         "border-radius: 4px; font-size: 14px; }\n"
         "QPushButton:hover { background-color: #94e2d5; }\n" + BUTTON_FOCUS},
        {"primary button never disabled", style::primary_button("10px 20px", {}, false),
         "QPushButton { background-color: #89b4fa; color: #11111b; font-weight: bold; padding: 10px 20px; "
         "border-radius: 4px; }\n"
         "QPushButton:hover { background-color: #b4befe; }\n" + BUTTON_FOCUS},
        {"save button small padding", style::save_button("8px"),
         "QPushButton { background-color: #a6e3a1; color: #11111b; font-weight: bold; padding: 8px; "
         "border-radius: 4px; }\n"
         "QPushButton:hover { background-color: #94e2d5; }\n"
         "QPushButton:disabled { background-color: #313244; color: #6c7086; }\n" + BUTTON_FOCUS},
        {"text field", style::input_field(InputWidget::line_edit, "10px"),
         "QLineEdit { background-color: #1e1e2e; color: #cdd6f4; border: 1px solid #313244; border-radius: 4px; "
         "padding: 10px; font-size: 14px; }\n"
         "QLineEdit:focus { border: 1px solid #89b4fa; }"},
        {"text field with minimum width", style::input_field(InputWidget::line_edit, "8px", "400px"),
         "QLineEdit { background-color: #1e1e2e; color: #cdd6f4; border: 1px solid #313244; border-radius: 4px; "
         "padding: 8px; font-size: 14px; min-width: 400px; }\n"
         "QLineEdit:focus { border: 1px solid #89b4fa; }"},
        {"chooser", style::input_field(InputWidget::combo_box, "5px", "200px"),
         "QComboBox { background-color: #1e1e2e; color: #cdd6f4; border: 1px solid #313244; border-radius: 4px; "
         "padding: 5px; font-size: 14px; min-width: 200px; }\n"
         "QComboBox:focus { border: 1px solid #89b4fa; }\n"
         "QComboBox QAbstractItemView { background-color: #1e1e2e; color: #cdd6f4; "
         "selection-background-color: #313244; }\n"
         "QComboBox { combobox-popup: 0; }\n"
         "QComboBox QAbstractItemView { border: 1px solid #313244; outline: none; padding: 2px; }\n"
         "QComboBox QAbstractItemView::item { padding: 4px 6px; }\n" + style::scroll_bars()},
        {"data table", style::data_table(),
         "QTableWidget { background-color: #1e1e2e; color: #cdd6f4; border: 1px solid #313244; border-radius: 4px; "
         "gridline-color: #313244; outline: none; }\n"
         "QTableWidget:focus { outline: none; }\n"
         "QHeaderView::section { background-color: #313244; color: #cdd6f4; padding: 8px; border: none; "
         "font-weight: bold; }\n"
         "QTableWidget::item { padding: 8px; outline: none; }\n"
         "QTableWidget::item:focus { outline: none; }\n"
         "QTableWidget::item:selected { background-color: #34416a; color: #cdd6f4; outline: none; }\n"
         "QTableWidget:focus { border: 1px solid #89b4fa; }\n"
         "QTableWidget::item { background-color: transparent; }\n" + style::scroll_bars() + "\n" + style::tool_tips()},
        {"compact table", style::compact_table(),
         "QTableWidget { background-color: #181825; color: #cdd6f4; border: 1px solid #313244; border-radius: 4px; "
         "gridline-color: #313244; outline: none; }\n"
         "QHeaderView::section { background-color: #313244; color: #cdd6f4; padding: 4px; border: none; "
         "font-weight: bold; font-size: 11px; }\n"
         "QTableWidget::item { padding: 4px; font-size: 11px; outline: none; }\n"
         "QTableWidget:focus { border: 1px solid #89b4fa; }\n"
         "QTableWidget::item { background-color: transparent; }\n" + style::scroll_bars() + "\n" + style::tool_tips()},
        {"details panel", style::details_panel(style::SURFACE, "4px"),
         "QFrame { background-color: #1e1e2e; border: 1px solid #313244; border-radius: 4px; }\n" + style::tool_tips()},
        {"details panel with label rule",
         style::details_panel(style::NAV_BACKGROUND, "6px", {"color: #a6adc8", "font-size: 13px"}),
         "QFrame { background-color: #11111b; border: 1px solid #313244; border-radius: 6px; }\n"
         "QLabel { color: #a6adc8; font-size: 13px; }\n" + style::tool_tips()},
        {"status line", style::status_line(), "color: #a6adc8; font-size: 13px;"},
        {"caption", style::caption(), "color: #cdd6f4; font-weight: bold;"},
        {"caption inside a frame", style::caption(true), "color: #cdd6f4; font-weight: bold; border: none;"},
        {"splitter handle", style::splitter_handle(), "QSplitter::handle { background-color: transparent; }"},
    };
}

TEST(StyleTest, RecipesYieldExactStyleSheets)
{
    for (const auto& c : recipe_cases())
        EXPECT_EQ(c.actual.toStdString(), c.expected.toStdString()) << c.name;
}

TEST(StyleTest, AddedRulesTheRecipesShare)
{
    EXPECT_EQ(style::focus_frame("QPushButton"),
              "QPushButton { border: 2px solid transparent; }\nQPushButton:focus { border: 2px solid #cdd6f4; }");
    EXPECT_EQ(style::tool_tips(),
              "QToolTip { color: #cdd6f4; background-color: #1e1e2e; border: 1px solid #313244; padding: 4px; }");
    const QString bars = style::scroll_bars();
    EXPECT_TRUE(bars.contains("QScrollBar:vertical { border: none; background: #1e1e2e; width: 10px;"));
    EXPECT_TRUE(bars.contains("QScrollBar::handle:vertical { background: #313244;"));
    EXPECT_TRUE(bars.contains("QScrollBar::handle:hover { background: #45475a; }"));
    EXPECT_TRUE(style::check_box().contains("QCheckBox { color: #a6adc8; font-size: 13px;"))
        << "check boxes keep the status-line look";
    EXPECT_TRUE(style::check_box().contains("QCheckBox::indicator:checked { border: 2px solid #89b4fa;"));
    EXPECT_TRUE(style::message_box().contains("QMessageBox QLabel { color: #cdd6f4;"));
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor& colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct ColourPair {
    QString where;
    QColor text;
    QColor background;
};

// Every rule of a style sheet that sets both a text colour and a background. Disabled controls are left out:
// their dimmed text marks them as inactive, which the contrast rule exempts.
std::vector<ColourPair> pairs_in(const QString& name, const QString& sheet)
{
    std::vector<ColourPair> pairs;
    static const QRegularExpression rule_pattern(R"(([^{}\n]*)\{([^}]*)\})");
    static const QRegularExpression colour_pattern(R"((?:^|;)\s*color:\s*(#[0-9a-f]{6}))");
    static const QRegularExpression background_pattern(R"(background(?:-color)?:\s*(#[0-9a-f]{6}))");
    const auto add = [&](const QString& selector, const QString& body) {
        const auto text = colour_pattern.match(body);
        const auto background = background_pattern.match(body);
        if (text.hasMatch() && background.hasMatch() && !selector.contains(":disabled"))
            pairs.push_back(
                {name + " " + selector.trimmed(), QColor(text.captured(1)), QColor(background.captured(1))});
    };
    if (!sheet.contains('{'))
        add({}, sheet);
    for (auto it = rule_pattern.globalMatch(sheet); it.hasNext();) {
        const auto match = it.next();
        add(match.captured(1), match.captured(2));
    }
    return pairs;
}

TEST(StyleTest, EveryTextAndBackgroundPairIsReadable)
{
    using style::InputWidget;
    std::vector<ColourPair> pairs;
    const std::vector<std::pair<QString, QString>> sheets{
        {"warning banner", style::notice_banner(style::Notice::warning)},
        {"information banner", style::notice_banner(style::Notice::information)},
        {"primary button", style::primary_button("8px")},
        {"stop button", style::stop_button("8px")},
        {"save button", style::save_button("8px")},
        {"chooser", style::input_field(InputWidget::combo_box, "5px")},
        {"text field", style::input_field(InputWidget::line_edit, "5px")},
        {"data table", style::data_table()},
        {"compact table", style::compact_table()},
        {"tool tip", style::tool_tips()},
        {"message box", style::message_box()},
        {"row menu", style::context_menu()},
        {"number field", style::spin_box()},
        {"check list", style::check_list()},
    };
    for (const auto& [name, sheet] : sheets) {
        const auto found = pairs_in(name, sheet);
        pairs.insert(pairs.end(), found.begin(), found.end());
    }
    EXPECT_GE(pairs.size(), 12u) << "the parser finds the recipes' own pairs";

    const QColor window(style::WINDOW_BACKGROUND);
    const QColor surface(style::SURFACE);
    const QColor column(style::NAV_BACKGROUND);
    const QColor band(style::BORDER);
    // Texts drawn on a background that another widget paints.
    const std::vector<ColourPair> placed{
        {"page title", QColor(style::PRIMARY_TEXT), window},
        {"page subtitle", QColor(style::ACCENT), window},
        {"status line and check boxes", QColor(style::SECONDARY_TEXT), window},
        {"caption", QColor(style::PRIMARY_TEXT), window},
        {"details label", QColor(style::SECONDARY_TEXT), surface},
        {"details title", QColor(style::PRIMARY_TEXT), surface},
        {"confidence High", QColor(style::GREEN), surface},
        {"confidence Medium", QColor(style::YELLOW), surface},
        {"confidence Low", QColor(style::RED), surface},
        {"web details label", QColor(style::SECONDARY_TEXT), column},
        {"web details value", QColor(style::PRIMARY_TEXT), column},
        {"web details error", QColor(style::RED), column},
        {"navigation button", QColor(style::SECONDARY_TEXT), column},
        {"product name", QColor(style::ACCENT), column},
        {"navigation button under the mouse", QColor(style::PRIMARY_TEXT), band},
        {"selected row", QColor(style::PRIMARY_TEXT), QColor(style::SELECTION)},
        {"selected row's status", QColor(style::GREEN), QColor(style::SELECTION)},
        {"About safety title", QColor(style::RED), band},
        {"About privacy title", QColor(style::GREEN), band},
        {"About notice text", QColor(style::PRIMARY_TEXT), band},
        {"placeholder in a field", PlaceholderTint::COLOUR, window},
        {"placeholder in a field on a panel", PlaceholderTint::COLOUR, surface},
        {"chart axis labels and legend", QColor(style::SECONDARY_TEXT), surface},
    };
    pairs.insert(pairs.end(), placed.begin(), placed.end());

    // Cell colours, on the main tables and on the inventory's compact ones (a selected row is drawn #cdd6f4).
    std::vector<std::pair<QString, QColor>> cells{{"green cell", Qt::green}, {"yellow cell", Qt::yellow},
                                                  {"grey cell", Qt::gray}};
    for (const char* status : {"Online", "Redirect Warning", "TLS Warning", "Protocol Mismatch", "TLS/SNI Error",
                               "Offline", "Error", "Error 503"})
        cells.emplace_back(QString("web status ") + status, web_status_colour(QString::fromLatin1(status)));
    for (const HeartbeatState state : {HeartbeatState::up, HeartbeatState::warning, HeartbeatState::down})
        cells.emplace_back("monitor state " + state_text(state), heartbeat_colour(state));
    cells.emplace_back("paused or pending monitor", QColor(style::SECONDARY_TEXT));
    for (const auto& [name, colour] : cells) {
        pairs.push_back({name + " in a data table", colour, surface});
        pairs.push_back({name + " in a compact table", colour, window});
    }

    for (const ColourPair& pair : pairs) {
        EXPECT_GE(contrast(pair.text, pair.background), 4.5)
            << pair.where.toStdString() << ": " << pair.text.name().toStdString() << " on "
            << pair.background.name().toStdString();
    }
}

TEST(StyleTest, PaletteHoldsTheFifteenColours)
{
    const QStringList palette{style::NAV_BACKGROUND, style::WINDOW_BACKGROUND, style::SURFACE,  style::BORDER,
                              style::HANDLE_HOVER,   style::MUTED_TEXT,        style::SECONDARY_TEXT,
                              style::PRIMARY_TEXT,   style::ACCENT,            style::ACCENT_HOVER,
                              style::RED,            style::RED_HOVER,         style::GREEN,
                              style::GREEN_HOVER,    style::YELLOW};
    const QStringList expected{"#11111b", "#181825", "#1e1e2e", "#313244", "#45475a", "#6c7086", "#a6adc8", "#cdd6f4",
                               "#89b4fa", "#b4befe", "#f38ba8", "#eba0ac", "#a6e3a1", "#94e2d5", "#f9e2af"};
    EXPECT_EQ(palette, expected);
    EXPECT_EQ(style::WARNING_SIGN, QString::fromUtf8("\xE2\x9A\xA0\xEF\xB8\x8F"));
    EXPECT_EQ(style::INFO_SIGN, QString::fromUtf8("\xE2\x84\xB9\xEF\xB8\x8F"));
}

TEST(StyleTest, PageHeaderAddsStyledLabelsAsOneBlock)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    const auto header = style::add_page_header(layout, "Echolark", "Local network discovery module");
    ASSERT_EQ(layout->count(), 1);
    ASSERT_NE(header.subtitle, nullptr);
    EXPECT_EQ(header.title->text(), "Echolark");
    EXPECT_EQ(header.title->styleSheet(), style::page_title());
    EXPECT_EQ(header.subtitle->text(), "Local network discovery module");
    EXPECT_EQ(header.subtitle->styleSheet(), style::page_subtitle());

    const auto title_only = style::add_page_header(layout, "Settings / About");
    EXPECT_EQ(title_only.subtitle, nullptr);
    EXPECT_EQ(title_only.title->parentWidget(), &page);
}

TEST(StyleTest, TableAppliersSetBehaviourWithTheLook)
{
    QTableWidget data;
    style::apply_data_table(&data);
    EXPECT_EQ(data.styleSheet(), style::data_table());
    EXPECT_EQ(data.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(data.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(data.selectionMode(), QAbstractItemView::ExtendedSelection);

    QTableWidget compact;
    style::apply_compact_table(&compact);
    EXPECT_EQ(compact.styleSheet(), style::compact_table());
    EXPECT_EQ(compact.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(compact.selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_TRUE(compact.verticalHeader()->isHidden());
    EXPECT_EQ(compact.maximumHeight(), 150);
}

// How many pixels of a cell are close to a colour (anti-aliased text is only partly exact).
int pixels_near(const QImage& image, const QRect& cell, const QColor& colour)
{
    int count = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) < 60)
                ++count;
        }
    }
    return count;
}

TEST(StyleTest, ASelectedRowKeepsTheColoursOfItsCells)
{
    QTableWidget table(1, 2);
    style::apply_data_table(&table);
    table.resize(400, 120);
    auto* status = new QTableWidgetItem(QStringLiteral("Online"));
    status->setForeground(QColor(style::GREEN));
    table.setItem(0, 0, status);
    table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("plain text")));
    table.show();
    table.selectRow(0);
    QApplication::processEvents();

    const QImage image = table.viewport()->grab().toImage();
    const QRect coloured = table.visualItemRect(status);
    const QRect plain = table.visualItemRect(table.item(0, 1));
    EXPECT_GT(pixels_near(image, coloured, QColor(style::GREEN)), 5) << "the status keeps its colour";
    EXPECT_GT(pixels_near(image, coloured.adjusted(4, 1, -1, -1), QColor(style::SELECTION)), coloured.width())
        << "on the selection band";
    EXPECT_GT(pixels_near(image, QRect(coloured.left(), coloured.top(), 3, coloured.height()), QColor(style::ACCENT)),
              coloured.height())
        << "the row's start is marked";
    EXPECT_EQ(pixels_near(image, QRect(plain.left(), plain.top(), 3, plain.height()), QColor(style::ACCENT)), 0)
        << "only once per row";
    EXPECT_GT(pixels_near(image, plain, QColor(style::PRIMARY_TEXT)), 5) << "plain text as the selection draws it";
}

TEST(StyleTest, BannerAndStatusLineAppliers)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* banner = style::add_notice_banner(layout, style::Notice::warning, "careful");
    EXPECT_EQ(banner->text(), "careful");
    EXPECT_EQ(banner->styleSheet(), style::notice_banner(style::Notice::warning));
    EXPECT_EQ(layout->indexOf(banner), 0);

    std::unique_ptr<QLabel> status(style::make_status_line());
    EXPECT_EQ(status->text(), "Ready");
    EXPECT_EQ(status->styleSheet(), style::status_line());
}

TEST(StyleTest, DetailsSplitterWeighsTableAgainstPanel)
{
    QSplitter splitter;
    auto* table = new QWidget;
    auto* panel = new QWidget;
    splitter.addWidget(table);
    splitter.addWidget(panel);
    style::apply_details_splitter(&splitter);
    EXPECT_EQ(splitter.handleWidth(), 10);
    EXPECT_EQ(splitter.styleSheet(), style::splitter_handle());
    EXPECT_EQ(table->sizePolicy().horizontalStretch(), 7);
    EXPECT_EQ(panel->sizePolicy().horizontalStretch(), 3);
}

} // namespace
} // namespace orvane
