#pragma once

class QSettings;
class QWidget;

namespace orvane {

// The last subnet, target, preset, ports text and URL, kept in the window's settings file so that they come back
// at the next start. Fields are found by object name below root; the preset comes back before the ports text,
// whose own text then wins (a custom list stays custom).
void save_inputs(QSettings& settings, const QWidget& root);
void restore_inputs(const QSettings& settings, QWidget& root);

} // namespace orvane
