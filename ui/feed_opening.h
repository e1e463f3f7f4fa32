// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QImage>
#include <QString>

#include "data/feed_loader.h"
#include "data/network.h"
#include "ui/map_picture.h"

class QWidget;

namespace kavento::ui {

// A feed's network with its map, ready for the window. A map from the cache is decoded when it
// first shows (should its picture not decode then, it is drawn afresh).
struct OpenedFeed {
    std::shared_ptr<const data::Network> network;
    MapPicture map;
    bool cancelled = false;
    QString error; // set when the feed could not be read
};

// The map of a loaded feed: from the cache when it holds one for this feed, else drawn (with the
// city map's rules, 1500 x 1034) and cached. `load` is the feed's load.
QImage feedMap(const data::Network& network, const data::FeedLoad& load, const QString& title);

// Loads the feed at `path` (cache first), and its map, with the stops within `walkMetres` of each
// other found. The work runs off the user-interface thread; a progress window with a cancel
// button shows when it takes more than a moment.
OpenedFeed openFeed(const QString& path, double walkMetres = data::kImportedWalkMetres);

} // namespace kavento::ui
