#include "Feeds.h"

Feeds::Feeds(StationService& service, const Options& options)
    : service_(service), options_(options) {}

Feeds::~Feeds() = default;
