#include "app/modules/alerts/delivery_queue.h"

#include "app/core/logger.h"

#include <QDateTime>

#include <algorithm>
#include <exception>

namespace orvane {

namespace {

QString seconds_text(std::chrono::milliseconds wait)
{
    return QString::number(static_cast<double>(wait.count()) / 1000.0);
}

} // namespace

DeliveryRecord delivery_record(const Channel& channel, const QString& title, const DeliveryResult& result)
{
    DeliveryRecord record;
    record.at_ms = QDateTime::currentMSecsSinceEpoch();
    record.channel_id = channel.id;
    record.channel_name = channel.name;
    record.kind = channel.kind;
    record.delivered = result.delivered;
    record.title = title;
    record.outcome = QString::fromLatin1(kind_info(channel.kind).label) + QStringLiteral(": ") + result.detail;
    return record;
}

DeliveryQueue::DeliveryQueue(DeliverySettings settings, Recorder recorder, Sender sender)
    : settings_(std::move(settings))
    , recorder_(std::move(recorder))
    , sender_(sender ? std::move(sender) : Sender(&send_request))
    , thread_([this] { run(); })
{
}

DeliveryQueue::~DeliveryQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void DeliveryQueue::post(const Channel& channel, const ChannelSecrets& secrets, const AlertMessage& message)
{
    if (channel.kind == ChannelKind::desktop)
        return;
    {
        std::lock_guard lock(mutex_);
        auto [found, added] = batches_.try_emplace(channel.id);
        Batch& batch = found->second;
        if (added)
            batch.due = Clock::now() + settings_.batch_window;
        // The newest settings win: a channel edited while a batch gathers sends with what the user saw last.
        batch.channel = channel;
        batch.secrets = secrets;
        batch.alerts.push_back(message);
    }
    changed_.notify_all();
}

bool DeliveryQueue::idle() const
{
    return batches_.empty() && jobs_.empty() && !sending_;
}

bool DeliveryQueue::wait_idle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return idle(); });
}

void DeliveryQueue::run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        const auto now = Clock::now();
        // Batches that are due become jobs; at the end every batch is due.
        for (auto it = batches_.begin(); it != batches_.end();) {
            if (!stopping_ && it->second.due > now) {
                ++it;
                continue;
            }
            Batch& batch = it->second;
            const AlertMessage message = batch_message(batch.alerts);
            jobs_.push_back({batch.channel, channel_request(batch.channel, batch.secrets, message), message.title, 1,
                now});
            it = batches_.erase(it);
        }
        const auto due = std::min_element(jobs_.begin(), jobs_.end(),
            [](const Job& a, const Job& b) { return a.due < b.due; });
        if (due != jobs_.end() && (due->due <= now || stopping_)) {
            Job job = std::move(*due);
            jobs_.erase(due);
            const bool last_chance = stopping_;
            const std::chrono::milliseconds limit = try_limit_now(now);
            sending_ = true;
            lock.unlock();
            std::optional<Job> retry;
            try {
                retry = attempt(std::move(job), last_chance, limit);
            } catch (const std::exception& e) {
                LOG_ERROR("A delivery failed unexpectedly: {}", e.what());
            }
            lock.lock();
            sending_ = false;
            if (retry)
                jobs_.push_back(std::move(*retry));
            changed_.notify_all();
            continue;
        }
        if (stopping_ && jobs_.empty() && batches_.empty())
            return;
        changed_.notify_all(); // idle waiters
        auto wake = Clock::time_point::max();
        for (const auto& [id, batch] : batches_)
            wake = std::min(wake, batch.due);
        for (const Job& job : jobs_)
            wake = std::min(wake, job.due);
        if (wake == Clock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, wake);
    }
}

std::chrono::milliseconds DeliveryQueue::try_limit_now(Clock::time_point now)
{
    if (!stopping_)
        return settings_.try_limit;
    if (!closing_deadline_)
        closing_deadline_ = now + settings_.closing_limit;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*closing_deadline_ - now);
    return std::clamp(left, std::chrono::milliseconds(0), settings_.try_limit);
}

std::optional<DeliveryQueue::Job> DeliveryQueue::attempt(Job job, bool last_chance, std::chrono::milliseconds limit)
{
    const DeliveryResult result = limit > std::chrono::milliseconds(0)
        ? sender_(job.request, limit)
        : DeliveryResult{false, false, QStringLiteral("not sent: the program closed first")};
    const int tries = static_cast<int>(settings_.backoff.size()) + 1;
    const bool again = !result.delivered && result.retryable && job.attempt < tries && !last_chance;
    DeliveryRecord record = delivery_record(job.channel, job.title, result);
    record.final = !again;
    if (again) {
        const auto wait = settings_.backoff[static_cast<std::size_t>(job.attempt - 1)];
        record.outcome += QStringLiteral(" (try %1 of %2; again in %3 s)").arg(job.attempt).arg(tries)
                              .arg(seconds_text(wait));
        job.due = Clock::now() + wait;
        ++job.attempt;
    } else if (!result.delivered && job.attempt > 1) {
        record.outcome += QStringLiteral(" (gave up after %1 tries)").arg(job.attempt);
    }
    if (result.delivered)
        LOG_INFO("Alert sent to channel {} ({}): {}", job.channel.id, job.channel.name.toStdString(),
            record.outcome.toStdString());
    else
        LOG_ERROR("Alert not sent to channel {} ({}): {}", job.channel.id, job.channel.name.toStdString(),
            record.outcome.toStdString());
    if (recorder_)
        recorder_(record);
    if (again)
        return job;
    return std::nullopt;
}

} // namespace orvane
