#pragma once
// The idle tick that both front ends call continuously once a scene is
// loaded: a rendering tick, or a preview frame, then present, then the batch
// check. Needs the program's renderer.

struct TProgram;

// Direct light, one or three gathering directions, the display, a step of
// the caustic pass when caustics are on, and the caption.
void RenderingTick(TProgram& program);

// Saves the shown image of a batch scene that reached BatchSamples and moves
// on to the next scene, or back to the first after the last.
void BatchCheck(TProgram& program);

void MainLoopTick(TProgram& program);
