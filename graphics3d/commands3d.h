// The 3D commands of the compiled program: numbers arrive as doubles and
// are converted as the device operations take them (ints and unsigneds by
// saturating truncation, floats to the nearest float).
#pragma once

#include "runtime/runtime_array.h"

// Transform levels.
void PLACEAT(double x, double y, double z);
void RESIZEBY(double x, double y, double z);
void TURNAXIS(double angleDegrees, double x, double y, double z);
// Only a one-dimensional array of exactly 16 numbers, read column-major.
void APPLYMATRIX3D(RuntimeArray<double>& matrix);
void SAVETRANSFORM();
void RESTORETRANSFORM();

// Building objects.
void BEGINMESH(double slot);
void MESHVERTEX(double x, double y, double z, double u, double v, double colour);
void MESHSTRIP();
void ENDMESH();
void NORMALSMODE3D(double mode);
double MESHFACECOUNT(double slot);
// The array becomes [3][9]: per vertex x, y, z, u, v, colour, nx, ny, nz.
void MESHFACE(double slot, double frame, double face, RuntimeArray<double>& out);

// The texture mode that sprite textures are bound with.
void TEXTUREMODE3D(double n);
