#include "app/gui/style.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace orvane {
namespace {

struct RecipeCase {
    const char* name;
    QString actual;
    QString expected;
};

// Each recipe with the parameters the pages use, against the full text it must yield.
std::vector<RecipeCase> recipe_cases()
{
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
         "QPushButton:disabled { background-color: #313244; color: #6c7086; }"},
        {"stop button with font size", style::stop_button("8px 20px", "14px"),
         "QPushButton { background-color: #f38ba8; color: #11111b; font-weight: bold; padding: 8px 20px; "
         "border-radius: 4px; font-size: 14px; }\n"
         "QPushButton:hover { background-color: #eba0ac; }\n"
         "QPushButton:disabled { background-color: #313244; color: #6c7086; }"},
        {"save button never disabled", style::save_button("8px 20px", "14px", false),
         "QPushButton { background-color: #a6e3a1; color: #11111b; font-weight: bold; padding: 8px 20px; "
         "border-radius: 4px; font-size: 14px; }\n"
         "QPushButton:hover { background-color: #94e2d5; }"},
        {"primary button never disabled", style::primary_button("10px 20px", {}, false),
         "QPushButton { background-color: #89b4fa; color: #11111b; font-weight: bold; padding: 10px 20px; "
         "border-radius: 4px; }\n"
         "QPushButton:hover { background-color: #b4befe; }"},
        {"save button small padding", style::save_button("8px"),
         "QPushButton { background-color: #a6e3a1; color: #11111b; font-weight: bold; padding: 8px; "
         "border-radius: 4px; }\n"
         "QPushButton:hover { background-color: #94e2d5; }\n"
         "QPushButton:disabled { background-color: #313244; color: #6c7086; }"},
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
         "selection-background-color: #313244; }"},
        {"data table", style::data_table(),
         "QTableWidget { background-color: #1e1e2e; color: #cdd6f4; border: 1px solid #313244; border-radius: 4px; "
         "gridline-color: #313244; outline: none; }\n"
         "QTableWidget:focus { outline: none; }\n"
         "QHeaderView::section { background-color: #313244; color: #cdd6f4; padding: 8px; border: none; "
         "font-weight: bold; }\n"
         "QTableWidget::item { padding: 8px; outline: none; }\n"
         "QTableWidget::item:focus { outline: none; }\n"
         "QTableWidget::item:selected { background-color: #313244; color: #cdd6f4; outline: none; }"},
        {"compact table", style::compact_table(),
         "QTableWidget { background-color: #181825; color: #cdd6f4; border: 1px solid #313244; border-radius: 4px; "
         "gridline-color: #313244; outline: none; }\n"
         "QHeaderView::section { background-color: #313244; color: #cdd6f4; padding: 4px; border: none; "
         "font-weight: bold; font-size: 11px; }\n"
         "QTableWidget::item { padding: 4px; font-size: 11px; outline: none; }"},
        {"details panel", style::details_panel(style::SURFACE, "4px"),
         "QFrame { background-color: #1e1e2e; border: 1px solid #313244; border-radius: 4px; }"},
        {"details panel with label rule",
         style::details_panel(style::NAV_BACKGROUND, "6px", {"color: #a6adc8", "font-size: 13px"}),
         "QFrame { background-color: #11111b; border: 1px solid #313244; border-radius: 6px; }\n"
         "QLabel { color: #a6adc8; font-size: 13px; }"},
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
    EXPECT_EQ(data.selectionMode(), QAbstractItemView::SingleSelection);

    QTableWidget compact;
    style::apply_compact_table(&compact);
    EXPECT_EQ(compact.styleSheet(), style::compact_table());
    EXPECT_EQ(compact.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(compact.selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_TRUE(compact.verticalHeader()->isHidden());
    EXPECT_EQ(compact.maximumHeight(), 150);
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
