/*
 * Owns the display-list table and one scratch list that every primitive array passes through.
 * DrawPrimitiveArray converts the floats into the scratch list. It then draws the list at once, or
 * copies it into the list that BeginDisplayList made current. Reservation hands out runs of ids
 * tagged with a fresh stamp, and release frees only ids that still carry it, so listStamps and
 * freeListCount must change together.
 */
#include <algorithm>
#include <cstdlib>

#include "pipeline/render_state.h"
#include "pipeline/shader_selection.h"

namespace {

// Points to a function-local static made on first use, whose storage the exit handler registered
// at that moment releases.
DisplayList* scratchList = nullptr;

// Per list of the table, the stamp of the reservation holding it; 0 when
// it is free.
GrowList<uint32_t> listStamps;
// Never reset by DropDisplayLists, so a stamp taken before a drop cannot match a list reserved
// after it.
uint32_t lastStamp = 0;
// Lists released and not yet reused; FreeRun gives up at once when fewer than n are free.
int freeListCount = 0;

// The first of n consecutive free lists, or -1.
int FreeRun(int n) {
    if (freeListCount < n) return -1;
    int end = std::min(displayLists.count, listStamps.count);
    int run = 0;
    // Answers the lowest run: with stamps 5, 0, 0, 7, 0 and n = 2 the run ends at id 2, giving 2 -
    // 2 + 1 = 1.
    for (int id = 0; id < end; ++id) {
        run = listStamps[id] == 0 ? run + 1 : 0;
        if (run == n) return id - n + 1;
    }
    return -1;
}

DisplayList& ScratchDisplayList() {
    if (scratchList == nullptr) {
        static DisplayList scratch;
        scratchList = &scratch;
        std::atexit(FreeScratchDisplayList);
    }
    return *scratchList;
}

// Tests only the table bounds, so a released list is still a usable id, and drawing it draws
// nothing.
bool IsDisplayListId(int id) {
    return id >= 0 && id < displayLists.count;
}

// Reads the floats of one vertex in the array's layout.
struct FloatReader {
    const float* next;
    // Truncates toward zero into 16.16: 1.5 gives 98304.
    int32_t Take() { return FloatToFixed(*next++); }
    void Skip(int n) { next += n; }
};

void AppendTriangle(GrowList<int>& indices, int a, int b, int c) {
    indices.Append(a);
    indices.Append(b);
    indices.Append(c);
}

int SelectShaderVariant(const DisplayList& list) {
    int variant = 0;
    // Texturing needs both coordinates and a bound texture, and lighting needs both normals and
    // the lighting switch; depth testing follows the render state alone.
    if (list.hasTexCoords != 0 && boundTexturePixels != nullptr) variant |= swr::kFeatureTex;
    if (list.hasColors != 0) variant |= swr::kFeatureColor;
    if (list.hasNormals != 0 && lightingEnabled != 0) variant |= swr::kFeatureLit;
    if (depthTestEnabled != 0) variant |= swr::kFeatureDepth;
    return variant;
}

}  // namespace

int ReserveDisplayLists(int n) {
    // For n below 1 nothing is stamped; the answer is the id the next appended list would get.
    if (n < 1) return displayLists.count;
    lastStamp += 1;
    if (lastStamp == 0) lastStamp = 1;
    int first = FreeRun(n);
    if (first >= 0) {
        freeListCount -= n;
    } else {
        first = displayLists.count;
        displayLists.Reserve(first + n);
        displayLists.count = first + n;
        listStamps.Reserve(first + n);
        // Pads with free stamps any ids that listStamps lacks, so both tables line up before the
        // new ids are stamped.
        for (int id = listStamps.count; id < first; ++id) listStamps[id] = 0;
        listStamps.count = first + n;
    }
    for (int id = first; id < first + n; ++id) listStamps[id] = lastStamp;
    return first;
}

uint32_t DisplayListStamp(int id) {
    bool held = IsDisplayListId(id) && id < listStamps.count;
    return held ? listStamps[id] : 0;
}

void ReleaseDisplayLists(int first, int count, uint32_t stamp) {
    // A stamp of 0 releases nothing; ids outside the table read 0 and are skipped.
    for (int id = first; stamp != 0 && id < first + count; ++id) {
        if (DisplayListStamp(id) != stamp) continue;
        listStamps[id] = 0;
        freeListCount += 1;
        displayLists[id].vertices.count = 0;
        displayLists[id].indices.count = 0;
    }
}

void DropDisplayLists() {
    // Records from the last to the first, each its indices before its vertices.
    displayLists.Release();
    listStamps.Release();
    // Every free run goes with the table, so FreeRun's early test needs the count back at 0.
    freeListCount = 0;
}

int BeginDisplayList(int id) {
    if (IsDisplayListId(id)) {
        displayLists[id].vertices.count = 0;
        displayLists[id].indices.count = 0;
    }
    // An id outside the table still becomes current; arrays drawn until EndDisplayList are then
    // neither drawn nor kept.
    currentDisplayList = id;
    return id;
}

void EndDisplayList() {
    currentDisplayList = -1;
}

void DrawPrimitiveArray(int type, int count, const float* data, int hasZ, int hasNormals,
                        int hasTexCoords, int hasColors, int hasColorSlot) {
    DisplayList& scratch = ScratchDisplayList();
    if (count < 0) count = 0;
    // 3 x count bounds every type: a list needs at most count indices, and a strip or fan 3 x
    // (count - 2).
    scratch.indices.Reserve(3 * count);
    scratch.indices.count = 0;
    scratch.vertices.Reserve(count);
    scratch.vertices.count = count;
    scratch.hasTexCoords = hasTexCoords;
    scratch.hasColors = hasColors;
    scratch.hasNormals = hasNormals;

    FloatReader in = {data};
    for (int l = 0; l < count; ++l) {
        // l = 2 gives (0, 1, 2) and l = 5 gives (3, 4, 5); one or two trailing vertices are
        // unused. An unknown type converts vertices but makes no triangles.
        if (type == kPrimitiveTriangleList && l % 3 == 2) {
            AppendTriangle(scratch.indices, l - 2, l - 1, l);
        } else if (type == kPrimitiveTriangleStrip && l >= 2) {
            // Odd triangles swap their first two so the whole strip keeps
            // the first one's winding.
            int k = l - 2;
            if (k % 2 == 0) {
                AppendTriangle(scratch.indices, k, k + 1, k + 2);
            } else {
                // l = 3: k = 1 gives (2, 1, 3).
                AppendTriangle(scratch.indices, k + 1, k, k + 2);
            }
        } else if (type == kPrimitiveTriangleFan && l >= 2) {
            AppendTriangle(scratch.indices, 0, l - 1, l);
        }

        FixedVertex& v = scratch.vertices[l];
        v = FixedVertex{};
        // With hasZ, hasNormals, hasTexCoords and hasColors set, a vertex is 3 + 3 + 2 + 4 = 12
        // floats; with hasZ alone it is 3 + 2 = 5.
        v.x = in.Take();
        v.y = in.Take();
        v.z = hasZ ? in.Take() : 0;
        if (hasNormals) {
            v.nx = in.Take();
            v.ny = in.Take();
            v.nz = hasZ ? in.Take() : 0;
        }
        if (hasTexCoords) {
            v.u = in.Take();
            v.v = in.Take();
        } else {
            // The u and v slots are always in the array, so they are stepped over when unused.
            in.Skip(2);
        }
        if (hasColors) {
            v.r = in.Take();
            v.g = in.Take();
            v.b = in.Take();
            in.Skip(1);
        } else {
            // Vertices without colours are white, and the four colour floats are stepped over only
            // when hasColorSlot says the array has them.
            v.r = v.g = v.b = kFixedOne;
            if (hasColorSlot) in.Skip(4);
        }
    }

    if (currentDisplayList == -1) {
        DrawDisplayList(scratch);
    } else if (IsDisplayListId(currentDisplayList)) {
        // Assignment replaces the recording list's content and flags with this array.
        displayLists[currentDisplayList] = scratch;
    }
}

void DrawDisplayList(DisplayList& list) {
    // Returns before the shader or the matrix is touched.
    if (list.indices.count == 0) return;
    InstallShaderVariant(&sharedPipeline, &sharedRasterizer, SelectShaderVariant(list));
    sharedPipeline.SetVertexStream(0, sizeof(FixedVertex), list.vertices.items);
    // Rebuilt for each list from the current projection and modelview top, so matrix changes
    // between draws take effect.
    combinedMatrix = projectionMatrix * modelviewStack[modelviewDepth];
    // Indices past the last full triple are ignored.
    for (int k = 0; k + 3 <= list.indices.count; k += 3) {
        sharedPipeline.DrawTriangles(3, &list.indices[k]);
    }
}

void DrawDisplayLists(int first, int count) {
    for (int id = first; id < first + count; ++id) {
        if (IsDisplayListId(id)) DrawDisplayList(displayLists[id]);
    }
}

void FreeScratchDisplayList() {
    if (scratchList == nullptr) return;
    scratchList->indices.Release();
    scratchList->vertices.Release();
}
