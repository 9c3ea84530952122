/*
 * Holds the web page addresses and the maker's name as inline constants, so every translation unit
 * shares one definition of each.
 */
#pragma once

#include <QString>

// The maker's web pages, in one place.
namespace WebAddresses {
inline const QString Home = QStringLiteral("http://www.songguo.example.com");
inline const QString Shop = QStringLiteral("http://shop.songguo.example.com");
inline const QString Download = QStringLiteral("http://www.songguo.example.com/download");
inline const QString Software = QStringLiteral("http://www.songguo.example.com/jizhang");
inline const QString Maker = QStringLiteral("远航网络");
}  // namespace WebAddresses
