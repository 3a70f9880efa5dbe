/*
 * Runs an MQTT client whose network thread writes to shared state that the test thread reads.
 * Connect starts that thread and waits until OnSubscribe sets the flag; from then on OnMessage
 * appends to the record that the query methods search. One mutex guards both the flag and the
 * record. The record outlives a disconnect, so messages from successive connections pile up until
 * Clear.
 */
#include "MqttSubscriber.h"

#include <mosquitto.h>

#include <thread>

using namespace std::chrono_literals;

MqttSubscriber::MqttSubscriber() {
    mosquitto_lib_init();
}

MqttSubscriber::~MqttSubscriber() {
    Disconnect();
}

bool MqttSubscriber::Connect(const std::string& host, int port, const std::string& filter,
                             std::string& error, const std::string& user,
                             const std::string& password, const std::string& caFile) {
    Disconnect();
    // A null id makes the library generate one, which it allows only with a clean session (true).
    // Passing `this` here is what gives the static callbacks their `self`.
    client_ = mosquitto_new(nullptr, true, this);
    if (!client_) {
        error = "cannot make a subscriber";
        return false;
    }
    mosquitto_message_callback_set(client_, &MqttSubscriber::OnMessage);
    mosquitto_subscribe_callback_set(client_, &MqttSubscriber::OnSubscribe);
    if (!user.empty()) mosquitto_username_pw_set(client_, user.c_str(), password.c_str());
    if (!caFile.empty())
        mosquitto_tls_set(client_, caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    int rc = mosquitto_connect(client_, host.c_str(), port, 30);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_subscribe(client_, nullptr, filter.c_str(), 0);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_start(client_);
    if (rc != MOSQ_ERR_SUCCESS) {
        error = std::string("subscriber: ") + mosquitto_strerror(rc);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            // Held only for the check, not the sleep, so OnSubscribe can take the mutex and set
            // the flag.
            std::lock_guard<std::mutex> lock(mutex_);
            if (subscribed_) return true;
        }
        std::this_thread::sleep_for(5ms);  // poll interval for the grant
    }
    error = "subscriber: no SUBACK within 10 s";
    return false;
}

// True means the library accepted the message at QoS 1, not that the broker has confirmed it. An
// empty payload with retain set removes the topic's retained message, as MQTT defines.
bool MqttSubscriber::Publish(const std::string& topic, const std::string& payload, bool retain) {
    if (!client_) return false;
    return mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.empty() ? nullptr : payload.data(), 1,
                             retain) == MOSQ_ERR_SUCCESS;
}

void MqttSubscriber::Disconnect() {
    if (!client_) return;
    mosquitto_disconnect(client_);
    // Without force this joins the network thread, which ends only because the disconnect was
    // asked for first. The mutex must not be held here: a callback waiting for it would keep the
    // join from returning. After the join no callback can touch the client being destroyed.
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
    client_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    subscribed_ = false;
}

void MqttSubscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* s = static_cast<MqttSubscriber*>(self);
    Seen seen;
    // Stamped before the lock is taken, so waiting for a reader doesn't shift the arrival time.
    seen.at = std::chrono::steady_clock::now();
    seen.topic = m->topic;
    seen.payload.assign(static_cast<const char*>(m->payload),
                        static_cast<std::size_t>(m->payloadlen));
    seen.retained = m->retain;
    std::lock_guard<std::mutex> lock(s->mutex_);
    s->seen_.push_back(std::move(seen));
}

void MqttSubscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* s = static_cast<MqttSubscriber*>(self);
    std::lock_guard<std::mutex> lock(s->mutex_);
    s->subscribed_ = true;
}

std::vector<MqttSubscriber::Seen> MqttSubscriber::All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

// Searches from the newest entry back; `out` is left untouched when nothing matches.
bool MqttSubscriber::Last(const std::string& topic, Seen& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = seen_.rbegin(); it != seen_.rend(); ++it) {
        if (it->topic == topic) {
            out = *it;
            return true;
        }
    }
    return false;
}

// The marker tells "no message" apart from a message with an empty payload, which returns "".
std::string MqttSubscriber::LastPayload(const std::string& topic) const {
    Seen s;
    return Last(topic, s) ? s.payload : std::string("<none>");
}

int MqttSubscriber::Count(const std::string& topic) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const Seen& s : seen_) n += s.topic == topic;
    return n;
}

void MqttSubscriber::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
}
