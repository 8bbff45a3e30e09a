// The process-wide tables that every screen shares.
#pragma once

#include <string>

#include "formats/bank.h"

// Key map, filled by KeysInit.
extern int IloscDzwiekow;
extern std::string *MapaDzwiekow;
extern unsigned char *MapaKlawiszy;
extern int *MapaPoziomow;

// Levels, filled by LevelsInit.
extern int IloscPoziomow;
extern std::string *NazwaPoziomow;
extern std::string *OpisPoziomow;

// What each sound is (its note, instrument and damper), filled by BankInit
// from Bank.tdf; empty without the file.
extern Bank BankDzwiekow;

// Settings, filled by InitConfing.
extern int Glosnosc;
extern int *Konfiguracja; // [1] background, [2] letters
extern std::string Klawiszowe[4];

// The empty arrow slot.
inline const char *const kPustySkrot = "0";
