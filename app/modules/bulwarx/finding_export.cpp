#include "app/modules/bulwarx/finding_export.h"

namespace orvane {

nlohmann::ordered_json stored_finding_json(const StoredFinding& stored)
{
    nlohmann::ordered_json json = finding_json(stored.finding);
    json["accepted"] = stored.accepted;
    json["device_name"] = stored.device_name.toStdString();
    json["state"] = state_text(stored.state).toStdString();
    json["first_seen"] = stored.first_seen.toStdString();
    json["last_seen"] = stored.last_seen.toStdString();
    json["accepted_note"] = stored.accepted_note.toStdString();
    return json;
}

MonitorAlert finding_alert(const FindingEvent& event)
{
    const Finding& finding = event.stored.finding;
    const QString where = finding.port > 0 ? QStringLiteral("%1:%2").arg(finding.device).arg(finding.port) : finding.device;
    const QString device = event.stored.device_name.isEmpty()
        ? where
        : QStringLiteral("%1 (%2)").arg(event.stored.device_name, where);
    MonitorAlert alert;
    alert.title = event.regression ? QStringLiteral("Security finding is back: %1").arg(device)
                                   : QStringLiteral("New high security finding: %1").arg(device);
    alert.text = finding.title + QStringLiteral(". ") + finding.fix;
    alert.urgency = finding.severity == Severity::high ? MonitorAlert::Urgency::critical : MonitorAlert::Urgency::warning;
    return alert;
}

nlohmann::ordered_json finding_event_json(const FindingEvent& event)
{
    nlohmann::ordered_json json = {{"event", event.regression ? "finding-back" : "new-finding"}};
    json.update(stored_finding_json(event.stored));
    return json;
}

} // namespace orvane
