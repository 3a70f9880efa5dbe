// A subscriber for tests and benchmarks: a libmosquitto client on its own
// thread that records every message the broker delivers, with its retain
// flag and the time it came. Tests wait on it with WaitUntil.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

class MqttSubscriber {
  public:
    struct Seen {
        std::string topic;
        std::string payload;
        bool retained = false;
        std::chrono::steady_clock::time_point at;
    };

    MqttSubscriber();
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // Connects and subscribes to `filter`; user and CA file only when given.
    // Waits for the subscription to be granted (a bounded wait).
    bool Connect(const std::string& host, int port, const std::string& filter, std::string& error,
                 const std::string& user = {}, const std::string& password = {},
                 const std::string& caFile = {});
    // Publishes from the subscriber's own connection (to set the scene).
    bool Publish(const std::string& topic, const std::string& payload, bool retain);
    void Disconnect();

    std::vector<Seen> All() const;
    // The last message on `topic`; false when none came yet.
    bool Last(const std::string& topic, Seen& out) const;
    std::string LastPayload(const std::string& topic) const;
    int Count(const std::string& topic) const;
    void Clear();

  private:
    static void OnMessage(mosquitto*, void* self, const struct mosquitto_message* m);
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*);

    mosquitto* client_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    bool subscribed_ = false;
};
