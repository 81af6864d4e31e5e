/*
 * Ties the alert page's controls to the saved settings, the alert history and the delivery
 * channels. AlertState holds what the handlers share: the history store, opened lazily and at most
 * once through a once_flag, plus the last saved settings and the records the list shows, both
 * guarded by a mutex. Saving and testing both read the boxes through settingsOfPage, which starts
 * from the saved settings so that a box still showing a mask keeps its saved secret. ShowAlertList
 * fills the list and stores the same records in the same order, so SelectedAlert can map a
 * selected row back to its record.
 */
#include "alert/handlers.h"

#include <ctime>

#include "alert/alert_rows.h"
#include "alert/alert_rules.h"
#include "alert/alert_settings.h"
#include "alert/run_alerts.h"
#include "text/text_util.h"
#include "track/track.h"
#include "track/track_rules.h"

namespace quillet {

namespace {

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::vector<AlertChannel*> pointers(const AlertChannels& channels) {
    std::vector<AlertChannel*> list;
    for (const auto& channel : channels) {
        list.push_back(channel.get());
    }
    return list;
}

// A secret box shows the mask while it holds the saved secret, and nothing when none is saved.
std::string secretBoxText(const std::string& secret) {
    // Any non-empty secret shows as the mask, whatever its length. An empty secret gives an empty
    // box, so an untouched empty box compares equal and keeps the empty saved value.
    return secret.empty() ? std::string() : std::string(kSecretMask);
}

// The settings the page's boxes set, starting from the saved ones: a box still showing the
// mask of a saved secret keeps that secret. Nothing, and the reason, when a box is not valid.
std::optional<AlertSettings> settingsOfPage(Ui& ui, const AlertSettings& saved,
                                            std::string& problem) {
    AlertSettings settings = saved;
    settings.drop = ui.GetControlChecked(kDropSwitch);
    settings.top10 = ui.GetControlChecked(kTop10Switch);
    settings.lost = ui.GetControlChecked(kLostSwitch);
    settings.overtaken = ui.GetControlChecked(kOvertakenSwitch);
    settings.failing = ui.GetControlChecked(kFailingSwitch);
    settings.desktop = ui.GetControlChecked(kDesktopSwitch);

    // Text boxes are trimmed, but the two secret boxes below are read untrimmed, since any text is
    // allowed for them.
    const std::string webhook = std::string(trimBlanks(ui.GetControlText(kWebhookBox)));
    // The box shows the address as MaskedWebhook gives it. The saved full address is kept only
    // when one is saved and the box still holds exactly its masked form; any edit sends the typed
    // text on for checking.
    const bool webhookKept = !saved.webhook.empty() && webhook == MaskedWebhook(saved.webhook);
    const std::string secret = ui.GetControlText(kWebhookSecretBox);
    const std::string password = ui.GetControlText(kSmtpPasswordBox);
    // These boxes are applied in this order through SetAlertSetting, which checks each one. The
    // switches are set directly above because they are plain booleans. mail-from has no box, so
    // the saved value carries over from the copy.
    const std::pair<const char*, std::string> boxes[] = {
        {"drop-places", std::string(trimBlanks(ui.GetControlText(kDropPlacesBox)))},
        {"webhook", webhookKept ? saved.webhook : webhook},
        {"webhook-secret",
         secret == secretBoxText(saved.webhookSecret) ? saved.webhookSecret : secret},
        {"smtp", std::string(trimBlanks(ui.GetControlText(kSmtpBox)))},
        {"smtp-user", std::string(trimBlanks(ui.GetControlText(kSmtpUserBox)))},
        {"smtp-password",
         password == secretBoxText(saved.smtpPassword) ? saved.smtpPassword : password},
        {"mail-to", std::string(trimBlanks(ui.GetControlText(kMailToBox)))},
    };
    for (const auto& [key, value] : boxes) {
        // The first refused box stops the loop. Its message becomes the problem, and the partly
        // changed copy is dropped.
        if (const std::optional<std::string> error = SetAlertSetting(settings, key, value)) {
            problem = *error;
            return std::nullopt;
        }
    }
    return settings;
}

void showSettings(Ui& ui, const AlertSettings& settings) {
    ui.SetControlChecked(kDropSwitch, settings.drop);
    ui.SetControlText(kDropPlacesBox, std::to_string(settings.dropPlaces));
    ui.SetControlChecked(kTop10Switch, settings.top10);
    ui.SetControlChecked(kLostSwitch, settings.lost);
    ui.SetControlChecked(kOvertakenSwitch, settings.overtaken);
    ui.SetControlChecked(kFailingSwitch, settings.failing);
    ui.SetControlChecked(kDesktopSwitch, settings.desktop);
    // The webhook and both secrets go back into their boxes masked, which is what settingsOfPage
    // compares against on the next save or test. The server and user are shown as stored.
    ui.SetControlText(kWebhookBox, MaskedWebhook(settings.webhook));
    ui.SetControlText(kWebhookSecretBox, secretBoxText(settings.webhookSecret));
    ui.SetControlText(kSmtpBox, settings.smtp);
    ui.SetControlText(kSmtpUserBox, settings.smtpUser);
    ui.SetControlText(kSmtpPasswordBox, secretBoxText(settings.smtpPassword));
    ui.SetControlText(kMailToBox, settings.mailTo);
}

}  // namespace

void AlertState::openOnce() const {
    // call_once runs the opener at most once, even when several jobs ask at the same time. The
    // opener is cleared afterwards, so it and whatever it captured are released. With no opener,
    // the store stays null and the error stays empty.
    std::call_once(opened_, [this] {
        if (access_.open) {
            auto [store, error] = access_.open();
            store_ = std::move(store);
            openError_ = std::move(error);
            access_.open = {};
        }
    });
}

AlertStore* AlertState::store() const {
    openOnce();
    return store_.get();
}

const std::string& AlertState::openError() const {
    openOnce();
    return openError_;
}

AlertChannels AlertState::channels(const AlertSettings& settings) const {
    // With no channel factory the list is empty, which TestAlertPressed reports as kNoChannelSet.
    return access_.channels ? access_.channels(settings) : AlertChannels();
}

AlertSettings AlertState::saved() const {
    // Returns a copy taken under the lock, so the caller can use it without holding the lock.
    std::lock_guard lock(mutex_);
    return saved_;
}

void AlertState::setSaved(AlertSettings settings) {
    std::lock_guard lock(mutex_);
    saved_ = std::move(settings);
}

std::vector<AlertRecord> AlertState::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

void AlertState::setRows(std::vector<AlertRecord> rows) {
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
}

void ShowAlertPage(Ui& ui, AlertState& state) {
    // The settings store is optional. Without one, the boxes keep what they show and the saved
    // settings stay at their defaults.
    if (state.settingsStore() != nullptr) {
        AlertSettings settings = state.settingsStore()->load();
        showSettings(ui, settings);
        state.setSaved(std::move(settings));
    }
    ShowAlertList(ui, state);
}

void ShowAlertList(Ui& ui, AlertState& state) {
    AlertStore* store = state.store();
    if (store == nullptr) {
        // A history that could not be opened shows its open error, and the list keeps whatever it
        // held.
        ui.SetControlText(kAlertStatusLabel, state.openError());
        return;
    }
    auto alerts = store->alerts(kAlertListRows);
    if (!alerts.ok()) {
        // When the query fails, the list and the stored rows are left as they were.
        ui.SetControlText(kAlertStatusLabel, std::string(kHistoryFailed) + alerts.error);
        return;
    }
    ui.ListClear(kAlertList);
    for (std::size_t i = 0; i < alerts.value.size(); ++i) {
        const int row = ui.ListAddRow(kAlertList);
        const std::vector<std::string> cells =
            AlertRow(alerts.value[i], static_cast<int>(i) + 1).cells();
        for (std::size_t column = 0; column < cells.size(); ++column) {
            ui.ListSetCell(kAlertList, row, static_cast<int>(column), cells[column]);
        }
    }
    // Stored after the list is filled and in the same order, so list row i is rows[i] for
    // SelectedAlert.
    state.setRows(std::move(alerts.value));
}

void SaveAlertsPressed(Ui& ui, AlertState& state) {
    std::string problem;
    // The page is checked before the store is looked at. A bad box is reported even when there is
    // no settings store, which then makes saving a silent no-op.
    const std::optional<AlertSettings> settings = settingsOfPage(ui, state.saved(), problem);
    if (!settings) {
        ui.SetControlText(kAlertStatusLabel, problem);
        return;
    }
    if (state.settingsStore() == nullptr) {
        return;
    }
    if (const std::string failed = state.settingsStore()->save(*settings); !failed.empty()) {
        // On a failed save the saved settings stay unchanged, so masked boxes still refer to the
        // old secrets.
        ui.SetControlText(kAlertStatusLabel, kAlertSaveFailed + failed);
        return;
    }
    // Updating the saved copy first means the redisplayed masks match what settingsOfPage will
    // compare against next time.
    state.setSaved(*settings);
    showSettings(ui, *settings);
    ui.SetControlText(kAlertStatusLabel, kAlertsSaved);
}

void TestAlertPressed(Ui& ui, AlertState& state) {
    std::string problem;
    const std::optional<AlertSettings> settings = settingsOfPage(ui, state.saved(), problem);
    if (!settings) {
        ui.SetControlText(kAlertStatusLabel, problem);
        return;
    }
    const AlertChannels channels = state.channels(*settings);
    if (channels.empty()) {
        ui.SetControlText(kAlertStatusLabel, kNoChannelSet);
        return;
    }
    const std::vector<ChannelOutcome> outcomes = SendTestAlert(pointers(channels), now());
    std::string sent;
    std::string failed;
    // Sent channels are joined with "、" and failures as "name：reason" joined with "；". If any
    // channel fails, only the failures are shown. For example, desktop sent and mail refused gives
    // kSendFailedPrefix plus the mail channel's name, "：" and its reason.
    for (const ChannelOutcome& outcome : outcomes) {
        std::string& text = outcome.result.sent ? sent : failed;
        if (!text.empty()) {
            text += outcome.result.sent ? "、" : "；";
        }
        text += ChannelName(outcome.channel);
        if (!outcome.result.sent) {
            text += "：" + outcome.result.reason;
        }
    }
    ui.SetControlText(kAlertStatusLabel,
                      failed.empty() ? kTestSentPrefix + sent : kSendFailedPrefix + failed);
}

void RaiseAlertsAfterRun(Ui& ui, AlertState& state) {
    AlertStore* store = state.store();
    // Both the history and the settings store are needed; without either, nothing is raised or
    // shown.
    if (store == nullptr || state.settingsStore() == nullptr) {
        return;
    }
    // What the user saved, not what the boxes hold unsaved.
    const AlertSettings settings = state.settingsStore()->load();
    const AlertChannels channels = state.channels(settings);
    const AlertRun run =
        RunAlerts(*store, settings, pointers(channels), now(), LocalDayStart(now()));
    if (!run.storeError.empty()) {
        ui.SetControlText(kAlertStatusLabel, std::string(kHistoryFailed) + run.storeError);
    }
    // The list is refreshed even after a store error, and a failing refresh may replace that
    // status text.
    ShowAlertList(ui, state);
}

std::optional<AlertRecord> SelectedAlert(Ui& ui, const AlertState& state) {
    const int row = ui.ListSelectedRow(kAlertList);
    const std::vector<AlertRecord> rows = state.rows();
    // A negative row, or one beyond the stored records, gives nothing.
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return std::nullopt;
    }
    return rows[static_cast<std::size_t>(row)];
}

ExportRequest AlertExportRequest(Ui& ui) {
    return ExportRequest{ListTable(ui, kAlertList), "提醒", "排名"};
}

std::shared_ptr<AlertState> BindAlertHandlers(EventTable& events, AlertAccess access) {
    // Both click handlers capture copies of the shared pointer. The returned pointer lets the
    // caller show the page, refresh the list and raise alerts on the same state.
    auto state = std::make_shared<AlertState>(std::move(access));
    events.bind(kSaveAlertsButton, Event::Clicked,
                [state](Ui& ui) { SaveAlertsPressed(ui, *state); });
    events.bind(kTestAlertButton, Event::Clicked,
                [state](Ui& ui) { TestAlertPressed(ui, *state); });
    return state;
}

}  // namespace quillet
