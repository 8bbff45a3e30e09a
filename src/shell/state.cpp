/*
 * Defines the shared tables the header declares; each stays zero, null or empty until its init
 * fills it.
 */
#include "shell/state.h"

int IloscDzwiekow = 0;
std::string *MapaDzwiekow = nullptr;
unsigned char *MapaKlawiszy = nullptr;
int *MapaPoziomow = nullptr;

int IloscPoziomow = 0;
std::string *NazwaPoziomow = nullptr;
std::string *OpisPoziomow = nullptr;

Bank BankDzwiekow;

int Glosnosc = 0;
int *Konfiguracja = nullptr;
std::string Klawiszowe[4];
