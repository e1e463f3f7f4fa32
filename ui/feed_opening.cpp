// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/feed_opening.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProgressDialog>
#include <QTimer>

#include "citymap/city_map.h"
#include "citymap/network_geography.h"
#include "data/network_cache.h"
#include "ui/program_language.h"

namespace kavento::ui {

namespace {

// The cache kind of a feed's map: the number goes up whenever the drawing changes, so that maps
// drawn by an older program are drawn again; the language of its legend is part of it.
std::string mapKind() {
    return "map-2-" + programLanguage().name().toStdString();
}

// What the worker tells the progress window.
struct Progress {
    std::mutex mutex;
    QString file;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool drawing = false;
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    // The window's wait for the worker, while it waits (under the mutex).
    QEventLoop* loop = nullptr;
};

// A cached map's file, its picture not yet decoded: the bytes when the picture's header says
// it is a map's size.
std::optional<QByteArray> cachedMapFile(const std::string& path, std::string_view key) {
    const auto bytes = data::readCacheFile(path, mapKind(), key);
    if (!bytes) {
        return std::nullopt;
    }
    QByteArray file(bytes->data(), static_cast<qsizetype>(bytes->size()));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPG");
    if (reader.size() != QSize(citymap::kMapWidth, citymap::kMapHeight)) {
        return std::nullopt;
    }
    return file;
}

std::optional<QImage> cachedMap(const std::string& path, std::string_view key) {
    const auto bytes = data::readCacheFile(path, mapKind(), key);
    if (!bytes) {
        return std::nullopt;
    }
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                            static_cast<int>(bytes->size()), "JPG") ||
        image.size() != QSize(citymap::kMapWidth, citymap::kMapHeight)) {
        return std::nullopt;
    }
    return image;
}

} // namespace

QImage feedMap(const data::Network& network, const data::FeedLoad& load, const QString& title) {
    const std::string path = load.cacheFolder.empty()
                                 ? std::string()
                                 : data::cacheFilePath(load.cacheFolder, load.key, mapKind());
    if (!path.empty()) {
        if (auto image = cachedMap(path, load.key)) {
            return *image;
        }
    }
    const QImage map = citymap::drawCityMap(citymap::geographyOf(network, title), nullptr);
    if (!path.empty()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(90);
        if (writer.write(map)) {
            (void)data::writeCacheFile(path, mapKind(), load.key,
                                       std::string_view(bytes.constData(), bytes.size()));
        }
    }
    return map;
}

OpenedFeed openFeed(const QString& path, double walkMetres) {
    auto progress = std::make_shared<Progress>();
    OpenedFeed result;
    std::thread worker([&result, progress, path, walkMetres] {
        const auto report = [&progress](const data::ImportProgress& at) {
            {
                const std::lock_guard<std::mutex> lock(progress->mutex);
                progress->file =
                    QString::fromUtf8(at.file.data(), static_cast<qsizetype>(at.file.size()));
                progress->done = at.done;
                progress->total = at.total;
            }
            return !progress->cancel.load();
        };
        const std::string folder = data::cacheFolder();
        // A cached map is read while the network loads: neither needs the other. Its picture
        // is decoded only when the map first shows.
        const std::string key = folder.empty() ? std::string() : data::feedKey(path.toStdString());
        std::optional<QByteArray> cached;
        std::thread mapReader;
        if (!key.empty()) {
            mapReader = std::thread([&cached, &key, &folder] {
                cached = cachedMapFile(data::cacheFilePath(folder, key, mapKind()), key);
            });
        }
        data::FeedLoad load = data::loadFeed(path.toStdString(), folder, report, walkMetres);
        if (mapReader.joinable()) {
            mapReader.join();
        }
        if (load.cancelled || progress->cancel.load()) {
            result.cancelled = true;
        } else if (!load.network) {
            result.error =
                QString::fromStdString(load.error ? load.error->text() : "cannot be read");
        } else {
            {
                const std::lock_guard<std::mutex> lock(progress->mutex);
                progress->drawing = true;
            }
            auto network = std::make_shared<const data::Network>(std::move(*load.network));
            const QString title = network->title.empty()
                                      ? QFileInfo(path).completeBaseName()
                                      : QString::fromStdU16String(network->title);
            // The feed's files did not change in between: the map read is this load's.
            if (cached && key == load.key) {
                result.map = MapPicture::deferred(
                    QSize(citymap::kMapWidth, citymap::kMapHeight),
                    [file = std::move(*cached), network, title] {
                        QImage image;
                        if (image.loadFromData(file, "JPG") &&
                            image.size() == QSize(citymap::kMapWidth, citymap::kMapHeight)) {
                            return image;
                        }
                        return citymap::drawCityMap(citymap::geographyOf(*network, title), nullptr);
                    });
            } else {
                result.map = feedMap(*network, load, title);
            }
            result.network = std::move(network);
        }
        progress->finished = true;
        // The window waits for no timer's tick to go on: a load from the cache is over in a
        // fraction of one.
        const std::lock_guard<std::mutex> lock(progress->mutex);
        if (progress->loop)
            QMetaObject::invokeMethod(progress->loop, "quit", Qt::QueuedConnection);
    });

    {
        QProgressDialog dialog(QCoreApplication::translate("FeedLoading", "正在载入公交网络……"),
                               QCoreApplication::translate("FeedLoading", "取消"), 0, 1000);
        dialog.setWindowTitle(QStringLiteral("Kavento"));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        // Only a load that takes a while shows the window; a cached one never does.
        dialog.setMinimumDuration(400);
        dialog.setValue(0);
        QObject::connect(&dialog, &QProgressDialog::canceled,
                         [progress] { progress->cancel = true; });
        QEventLoop loop;
        {
            const std::lock_guard<std::mutex> lock(progress->mutex);
            progress->loop = &loop;
        }
        QTimer timer;
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (progress->finished.load()) {
                loop.quit();
                return;
            }
            const std::lock_guard<std::mutex> lock(progress->mutex);
            if (progress->drawing && dialog.maximum() != 0) {
                dialog.setLabelText(QCoreApplication::translate("FeedLoading", "正在绘制地图……"));
                dialog.setRange(0, 0);
                dialog.setCancelButton(nullptr);
            } else if (!progress->drawing && !progress->file.isEmpty()) {
                dialog.setLabelText(QCoreApplication::translate("FeedLoading", "正在读取 %1 ……")
                                        .arg(progress->file));
                if (progress->total > 0) {
                    dialog.setValue(static_cast<int>(
                        1000 * std::min(progress->done, progress->total) / progress->total));
                }
            }
        });
        timer.start();
        if (!progress->finished.load()) {
            loop.exec();
        }
        const std::lock_guard<std::mutex> lock(progress->mutex);
        progress->loop = nullptr;
    }
    worker.join();
    return result;
}

} // namespace kavento::ui
