// The 3D commands of the compiled program: numbers arrive as doubles and
// are converted as the device operations take them (ints and unsigneds by
// saturating truncation, floats to the nearest float).
#pragma once

#include "runtime/runtime_array.h"
#include "runtime/runtime_string.h"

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

// Scenes, camera and drawing. Slot numbers outside 0..4095 are ignored.
extern int cullSetting;             // the last FACECULLING: 0, 1 or -1
extern float lineHookPoints[3][3];  // DRAWLINE3D start and end, DRAWDOT3D point
extern float projectedPoint[2][3];  // what projection would write, were there any

void BEGIN3D(double nearPlane, double farPlane, double fovDegrees);
void LEAVE3D();
void VIEWFROMTO(double eyeX, double eyeY, double eyeZ, double targetX, double targetY,
                double targetZ);
void VIEWUPVECTOR(double x, double y, double z);
void FACECULLING(double n);
void TEXTUREMODE3D(double n);
void USETEXTURES3D(double spriteA, double spriteB);
void DRAWMESH(double slot, double frame);
void DRAWMESHFRAMES(double slot, double frame, double frame2, double factor, double flag);
// The file is resolved in place: it names the opened path afterwards.
void LOADMESH(RuntimeString& file, double slot);
void SAVEMESH(const RuntimeString& file, double slot);
void CLEARDEPTH();

// Collision against a slot placed by the current transform level; a slot
// outside the table hits nothing.
double HITSPHERE(double slot, double frame, double radius, double x, double y, double z);
// An upright box: width wide in x and z, height tall in y, centred at x, y, z.
double HITBOX(double slot, double frame, double x, double y, double z, double width, double height);
double HITRAY(double slot, double frame, double x, double y, double z, double dx, double dy,
              double dz);

// No projection exists on this device: the outputs stay as they were.
void PROJECTPOINT3D(double x, double y, double z, double& sx, double& sy, double& sz);
void UNPROJECTPOINT3D(double sx, double sy, double sz, double& x, double& y, double& z);

void SETFLAG3D(double n);
void STOREPAIR3D(double a, double b);
// Ends the program with error 9 for an empty array.
void BYTEARRAY3D(RuntimeArray<double>& values);
void DRAWLINE3D(double x1, double y1, double z1, double x2, double y2, double z2, double width,
                double colour);
void DRAWDOT3D(double x, double y, double z, double size, double colour);
void SPRITEIN3D(double sprite, double x, double y, double z, double w);
void TEXTIN3D(const RuntimeString& text, double x, double y, double z, double w);
void NOOPINTPAIR3D(double a, double b);
void NOOPVECTOR3D(double x, double y, double z);
void NOOPCOLORRANGE3D(double a, double b, double c, double d);
void NOOPNINEVALUES3D(double a, double b, double c, double d, double e, double f, double g,
                      double h, double i);
void NOOPVALUE3D(double value);
double NOOPTEXTPAIR3D(const RuntimeString& a, const RuntimeString& b);
RuntimeString ECHOTEXT3D(const RuntimeString& text);
