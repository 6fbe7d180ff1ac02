#pragma once
// The translation helper of every module family: TrIn<"domain">(text) is the text translated in
// that domain (Platform::Translate). A library binds its domain once, in one place:
//     static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;
// Widget code takes OrbComp::QTrIn (OrbelanComponents/QtText.h) for QString.

#include <cstddef>
#include <string>

#include "Platform/Translate.h"

namespace Platform {

// A text domain given as a string literal template argument.
template <std::size_t N>
struct TextDomain {
    constexpr TextDomain(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            name[i] = text[i];
    }
    char name[N];
};

template <TextDomain Domain>
std::string TrIn(const char* text)
{
    return Translate(Domain.name, text);
}

} // namespace Platform
