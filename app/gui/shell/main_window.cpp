#include "app/gui/shell/main_window.h"

#include "app/core/bounded_file.h"
#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/version.h"
#include "app/gui/bulwarx/page.h"
#include "app/gui/echolark/page.h"
#include "app/gui/holdmere/page.h"
#include "app/gui/pagethrum/page.h"
#include "app/gui/sentrova/page.h"
#include "app/gui/shell/dashboard.h"
#include "app/gui/shell/remembered_inputs.h"
#include "app/gui/shell/settings_page.h"
#include "app/gui/shell/sidebar.h"
#include "app/gui/sockwell/page.h"
#include "app/gui/weftline/page.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/placeholder_tint.h"
#include "app/modules/sentrova/monitor_runner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QSystemTrayIcon>

#include <algorithm>

namespace orvane {

MainWindow::MainWindow() : MainWindow(std::make_shared<NetworkChecker>(), std::make_shared<SystemMonitorClock>()) {}

MainWindow::MainWindow(std::shared_ptr<MonitorChecker> checker, std::shared_ptr<MonitorClock> clock)
    : tray_available([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
    , quit_application([] { QCoreApplication::quit(); })
{
    setWindowTitle(QStringLiteral("Orvane ") + QString::fromLatin1(VERSION) +
                   QStringLiteral(" - Network Visibility Platform"));
    setMinimumSize(1100, 750);
    setStyleSheet(QStringLiteral("background-color: #181825;"));
    qApp->installEventFilter(new PlaceholderTint(this));

    central_widget = new QWidget;
    setCentralWidget(central_widget);
    main_layout = new QHBoxLayout(central_widget);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    sidebar = new Sidebar;
    content_area = new QStackedWidget;
    content_area->setObjectName(QStringLiteral("content_area"));
    main_layout->addWidget(sidebar);
    main_layout->addWidget(content_area, 1);

    // The stack's order is the navigation's page indices; each page is added right after it is built.
    dashboard_page = new Dashboard;
    content_area->addWidget(dashboard_page);
    echolark_page = new EcholarkPage;
    content_area->addWidget(echolark_page);
    sockwell_page = new SockwellPage;
    content_area->addWidget(sockwell_page);
    holdmere_page = new HoldmerePage;
    content_area->addWidget(holdmere_page);
    pagethrum_page = new PagethrumPage;
    content_area->addWidget(pagethrum_page);
    weftline_page = new WeftlinePage;
    content_area->addWidget(weftline_page);
    settings_page = new SettingsPage;
    content_area->addWidget(settings_page);
    sentrova_page = new SentrovaPage(std::move(checker), std::move(clock));
    content_area->addWidget(sentrova_page);
    bulwarx_page = new BulwarxPage;
    content_area->addWidget(bulwarx_page);

    nav_buttons = {sidebar->btn_dashboard, sidebar->btn_echolark,  sidebar->btn_sockwell,
                   sidebar->btn_holdmere,  sidebar->btn_pagethrum, sidebar->btn_weftline,
                   sidebar->btn_sentrova,  sidebar->btn_bulwarx,   sidebar->btn_settings};
    const QList<QWidget*> column_pages{dashboard_page, echolark_page, sockwell_page, holdmere_page, pagethrum_page,
                                       weftline_page,  sentrova_page, bulwarx_page,  settings_page};
    for (int position = 0; position < nav_buttons.size(); ++position) {
        QPushButton* button = nav_buttons[position];
        const int index = content_area->indexOf(column_pages[position]);
        button->setProperty("page_index", index);
        connect(button, &QPushButton::clicked, this, [this, index, button] { switch_page(index, button); });
    }

    connect(static_cast<Dashboard*>(dashboard_page), &Dashboard::module_requested, this, &MainWindow::open_module);
    // The inventory's changes: the dashboard counts those after the newest one the Changes view has shown.
    connect(static_cast<Dashboard*>(dashboard_page), &Dashboard::changes_requested, this, [this] {
        switch_page(content_area->indexOf(holdmere_page), sidebar->btn_holdmere);
        if (content_area->currentWidget() == holdmere_page)
            static_cast<HoldmerePage*>(holdmere_page)->show_changes();
    });
    connect(static_cast<HoldmerePage*>(holdmere_page), &HoldmerePage::changes_seen, this, [this](qint64 newest_id) {
        auto* dashboard = static_cast<Dashboard*>(dashboard_page);
        dashboard->set_seen_change_id(std::max(dashboard->seen_change_id(), newest_id));
    });
    for (QWidget* page : {echolark_page, sockwell_page, holdmere_page, pagethrum_page}) {
        auto* results = static_cast<ResultsPage*>(page);
        connect(results, &ResultsPage::scan_ports_requested, this, &MainWindow::open_port_scan);
        connect(results, &ResultsPage::check_web_requested, this, &MainWindow::open_web_check);
    }
    auto* map = static_cast<WeftlinePage*>(weftline_page);
    connect(map, &WeftlinePage::scan_ports_requested, this, &MainWindow::open_port_scan);
    connect(map, &WeftlinePage::check_web_requested, this, &MainWindow::open_web_check);
    connect(map, &WeftlinePage::open_in_holdmere_requested, this, &MainWindow::open_in_holdmere);
    connect(map, &WeftlinePage::add_monitor_requested, this, &MainWindow::open_add_monitor);
    restore_window_state();
    // The scheduled security checks run where the monitors' checks run: in the program that holds the lease.
    auto* bulwarx = static_cast<BulwarxPage*>(bulwarx_page);
    connect(&static_cast<SentrovaPage*>(sentrova_page)->runner(), &MonitorRunner::lease_changed, bulwarx,
            [bulwarx](bool checking) { checking ? bulwarx->start_schedule() : bulwarx->stop_schedule(); });
    static_cast<SentrovaPage*>(sentrova_page)->start_monitoring();
    LOG_INFO("MainWindow initialized.");
}

MainWindow::~MainWindow() = default;

QPushButton* MainWindow::nav_button_of(int index) const
{
    for (QPushButton* button : nav_buttons) {
        if (button->property("page_index").toInt() == index)
            return button;
    }
    return nullptr;
}

void MainWindow::open_module(const QString& module, const QString& search)
{
    for (int position = 0; position < nav_buttons.size(); ++position) {
        QPushButton* button = nav_buttons[position];
        if (button->text() != module)
            continue;
        const int index = button->property("page_index").toInt();
        switch_page(index, button);
        if (!search.isEmpty() && content_area->currentWidget() == holdmere_page)
            static_cast<HoldmerePage*>(holdmere_page)->search_input->setText(search);
        return;
    }
}

void MainWindow::open_port_scan(const QString& address)
{
    switch_page(content_area->indexOf(sockwell_page), sidebar->btn_sockwell);
    if (content_area->currentWidget() == sockwell_page)
        static_cast<SockwellPage*>(sockwell_page)->prepare_scan_of(address);
}

void MainWindow::open_web_check(const QString& url)
{
    switch_page(content_area->indexOf(pagethrum_page), sidebar->btn_pagethrum);
    if (content_area->currentWidget() == pagethrum_page)
        static_cast<PagethrumPage*>(pagethrum_page)->url_input->setText(url);
}

void MainWindow::open_in_holdmere(qint64 device_id)
{
    switch_page(content_area->indexOf(holdmere_page), sidebar->btn_holdmere);
    if (content_area->currentWidget() == holdmere_page)
        static_cast<HoldmerePage*>(holdmere_page)->show_device(device_id);
}

void MainWindow::open_add_monitor(qint64 device_id)
{
    switch_page(content_area->indexOf(sentrova_page), sidebar->btn_sentrova);
    if (content_area->currentWidget() == sentrova_page)
        static_cast<SentrovaPage*>(sentrova_page)->add_monitor_for_device(device_id);
}

std::filesystem::path MainWindow::settings_path()
{
    return engine().path().parent_path() / "window.ini";
}

bool MainWindow::settings_readable()
{
    const std::filesystem::path path = settings_path();
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return true;
    try {
        check_bounded_file(path, WINDOW_STATE_LIMIT);
        return true;
    } catch (const std::exception& e) {
        // QSettings would wait for ever on a named pipe and read a huge file whole, saving as well as restoring.
        LOG_ERROR("{}; the window opens at its default size and keeps nothing.", e.what());
        return false;
    }
}

void MainWindow::save_window_state() const
{
    if (!settings_readable_)
        return;
    QSettings settings(QString::fromStdString(settings_path().string()), QSettings::IniFormat);
    settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("window/page"), content_area->currentIndex());
    settings.setValue(QStringLiteral("holdmere/seen_change_id"), static_cast<Dashboard*>(dashboard_page)->seen_change_id());
    save_inputs(settings, *this);
    for (const QSplitter* splitter : findChildren<QSplitter*>()) {
        if (!splitter->objectName().isEmpty())
            settings.setValue(QStringLiteral("splitters/") + splitter->objectName(), splitter->saveState());
    }
}

void MainWindow::restore_window_state()
{
    settings_readable_ = settings_readable();
    const auto default_geometry = [this] {
        const QRect available = screen()->availableGeometry();
        resize(PREFERRED_SIZE.boundedTo(available.size()).expandedTo(minimumSize()));
        move(available.center() - rect().center());
    };
    if (!settings_readable_) {
        default_geometry();
        return;
    }
    const QSettings settings(QString::fromStdString(settings_path().string()), QSettings::IniFormat);
    if (!restoreGeometry(settings.value(QStringLiteral("window/geometry")).toByteArray()))
        default_geometry();
    for (QSplitter* splitter : findChildren<QSplitter*>()) {
        if (!splitter->objectName().isEmpty())
            splitter->restoreState(settings.value(QStringLiteral("splitters/") + splitter->objectName()).toByteArray());
    }
    restore_inputs(settings, *this);
    static_cast<Dashboard*>(dashboard_page)
        ->set_seen_change_id(std::max<qint64>(0, settings.value(QStringLiteral("holdmere/seen_change_id")).toLongLong()));
    // The page shown last time; a number this version has no page for is left alone.
    bool known = false;
    const int page = settings.value(QStringLiteral("window/page")).toInt(&known);
    if (known && page > 0 && page < content_area->count() && nav_button_of(page) != nullptr)
        switch_page(page, nav_button_of(page));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!static_cast<HoldmerePage*>(holdmere_page)->settle_unsaved_edits() || !settle_running_monitors()) {
        event->ignore();
        return;
    }
    save_window_state();
    stop_background_checks();
    QMainWindow::closeEvent(event);
}

bool MainWindow::settle_running_monitors()
{
    const int checked = static_cast<SentrovaPage*>(sentrova_page)->active_monitor_count();
    if (quitting_ || checked == 0 || isHidden())
        return true;
    const bool tray = tray_available && tray_available();
    QString text = QStringLiteral("Orvane checks %1 %2 while its window is open. Closing the window stops the checks.")
                       .arg(checked)
                       .arg(checked == 1 ? QStringLiteral("monitor") : QStringLiteral("monitors"));
    text += tray ? QStringLiteral("\n\nKeep checking in the background with an icon in the system tray, or close?")
                 : QStringLiteral("\n\nTo keep checking without the window, run \u201corvane-cli monitor run\u201d "
                                  "as a service (the README shows how); it checks the same monitors.");
    switch (MessageBox::ask_before_closing(this, QStringLiteral("Monitors Are Running"), text,
                                           tray ? QStringLiteral("Keep Checking") : QString())) {
    case MessageBox::Answer::ok:
        if (tray)
            keep_checking_in_background();
        return false;
    case MessageBox::Answer::discard:
        return true;
    case MessageBox::Answer::save:
    case MessageBox::Answer::stay:
        break;
    }
    return false;
}

void MainWindow::keep_checking_in_background()
{
    if (background_icon == nullptr) {
        background_icon = new QSystemTrayIcon(windowIcon(), this);
        background_icon->setObjectName(QStringLiteral("background_icon"));
        background_icon->setToolTip(QStringLiteral("Orvane: checking monitors"));
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Open Orvane"), this, [this] {
            showNormal();
            activateWindow();
        });
        menu->addAction(QStringLiteral("Quit Orvane"), this, &MainWindow::quit_for_good);
        background_icon->setContextMenu(menu);
        connect(background_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                showNormal();
                activateWindow();
            }
        });
    }
    save_window_state();
    background_icon->show();
    // Hidden, not closed: the monitors keep running, and the icon brings the window back.
    hide();
}

void MainWindow::stop_background_checks()
{
    // Every check ends within a second, before the window goes.
    static_cast<SentrovaPage*>(sentrova_page)->stop_monitoring();
    static_cast<BulwarxPage*>(bulwarx_page)->stop_schedule();
}

void MainWindow::quit_for_good()
{
    quitting_ = true;
    if (isHidden()) {
        save_window_state();
        stop_background_checks();
        if (background_icon != nullptr)
            background_icon->hide();
        quit_application();
        return;
    }
    close();
}

void MainWindow::switch_page(int index, QPushButton* button)
{
    if (index != content_area->currentIndex() && content_area->currentWidget() == holdmere_page
        && !static_cast<HoldmerePage*>(holdmere_page)->settle_unsaved_edits()) {
        button->setChecked(false);
        nav_button_of(content_area->currentIndex())->setChecked(true);
        return;
    }
    content_area->setCurrentIndex(index);
    for (auto* other : nav_buttons) {
        if (other != button)
            other->setChecked(false);
    }
    button->setChecked(true);
}

} // namespace orvane
