#pragma once
// The phases of a game installation on its own percent scale, in the order they run, the
// final events of every installation into an instance, and the words of a fault thrown inside one.
#include <cstdint>

#include "framework/operation.h"
#include "framework/operation_faults.h"

namespace quarn::install {

struct GameInstallPhases {
  framework::Phase manifest;
  framework::Phase client;
  framework::Phase installer_download;  // Forge and NeoForge only: "{}" is the loader's name
  framework::Phase installer_run;
  framework::Phase libraries;
  framework::Phase assets;
  // A finished download never shows more than this: only the final event reaches the end.
  std::uint8_t download_ceiling;
  framework::Phase installed;  // the final event of a success
  framework::Phase failed;     // the final event of a failure
};

inline constexpr GameInstallPhases kGameInstallPhases{
    .manifest = {"Consultando manifiesto oficial de Mojang", 2, 0},
    .client = {"Descargando cliente de Minecraft", 5, 15},
    .installer_download = {"Descargando instalador {}", 28, 0},
    .installer_run = {"Ejecutando instalador oficial {}", 34, 0},
    .libraries = {"Descargando librerías y cargador", 35, 30},
    .assets = {"Verificando recursos (Assets)", 65, 33},
    .download_ceiling = 99,
    .installed = {"Instalado", framework::kFinishedPercent, 0},
    .failed = {"Error de instalación", framework::kFailedPercent, 0},
};
// A fault thrown inside an installation into an instance, a modpack's included.
inline constexpr framework::FaultTexts kInstallFaults{
    .thrown = "Error interno durante la instalación: {}",
    .unknown = "Error interno durante la instalación.",
    .out_of_memory = "Memoria insuficiente durante la instalación.",
};

// Every download batch ends below the ceiling, so its last finished file does too.
static_assert(kGameInstallPhases.client.end() <= kGameInstallPhases.download_ceiling &&
              kGameInstallPhases.libraries.end() <= kGameInstallPhases.download_ceiling &&
              kGameInstallPhases.assets.end() <= kGameInstallPhases.download_ceiling);

}  // namespace quarn::install
