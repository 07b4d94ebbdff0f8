import { resolve } from "node:path";
import { defineConfig } from "vitest/config";

const page = (name: string) => resolve(__dirname, name);

export default defineConfig({
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2020",
    // The pages' security policy allows no inline script, and every page comes from the
    // executable, so there is nothing to preload.
    modulePreload: false,
    rollupOptions: {
      input: {
        index: page("index.html"),
        overlay: page("overlay.html"),
        ask: page("ask.html"),
        note: page("note.html"),
      },
    },
  },
  test: {
    include: ["tests/**/*.test.ts"],
    environment: "node",
  },
});
